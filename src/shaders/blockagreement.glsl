#ifdef GL_ES
precision mediump int;
precision mediump float;
#endif

// One texel a block of pixels (SparseMarch): the step its pixels take, in
// levels of red, from the coarse samples at the block's four corners and the
// twelve around them, where every one of those rays settled onto the sphere;
// 255 where the pixels march. The steps change only along contours, and
// seldom between two samples that agree on both sides: where all sixteen
// agree, the pixels take that step. Rays that miss the flame leave the
// sphere within ten steps, where a step changes a pixel by less than three
// levels of 255 (the weight is (step / 32)^4): there the pixels take the
// four corners' mean, whatever the sixteen say.
uniform sampler2D iCoarse;
uniform vec2 iCoarseSize;

const float faint = 10.0;

void main()
{
    vec2 corner = floor(gl_FragCoord.xy);
    float first = texture2D(iCoarse, (corner + 0.5) / iCoarseSize).r;
    float lowest = first;
    float highest = first;
    float corners = 0.0;
    bool settled = true;
    for (int j = -1; j <= 2; j++) {
        for (int i = -1; i <= 2; i++) {
            vec4 near = texture2D(iCoarse, (corner + vec2(float(i), float(j)) + 0.5) / iCoarseSize);
            lowest = min(lowest, near.r);
            highest = max(highest, near.r);
            settled = settled && near.g > 0.5;
            if (i >= 0 && i <= 1 && j >= 0 && j <= 1)
                corners += near.r;
        }
    }
    float step = floor(corners * 255.0 / 4.0 + 0.5);
    bool taken = settled && (highest == lowest || highest * 255.0 < faint + 0.5);
    gl_FragColor = taken ? vec4(step / 255.0, 0.0, 0.0, 1.0) : vec4(1.0);
}
