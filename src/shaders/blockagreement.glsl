#ifdef GL_ES
precision mediump int;
precision mediump float;
#endif

// One texel a block of pixels (SparseMarch): the step that the coarse
// samples at the block's four corners and the twelve around them agree on,
// where every one of those rays settled onto the sphere; 255 where they do
// not agree, and the block's pixels march. The steps change along contours
// and seldom between two samples that agree on both sides.
uniform sampler2D iCoarse;
uniform vec2 iCoarseSize;

void main()
{
    vec2 corner = floor(gl_FragCoord.xy);
    float first = texture2D(iCoarse, (corner + 0.5) / iCoarseSize).r;
    bool agree = true;
    for (int j = -1; j <= 2; j++) {
        for (int i = -1; i <= 2; i++) {
            vec4 near = texture2D(iCoarse, (corner + vec2(float(i), float(j)) + 0.5) / iCoarseSize);
            agree = agree && near.r == first && near.g > 0.5;
        }
    }
    gl_FragColor = agree ? vec4(first, 0.0, 0.0, 1.0) : vec4(1.0);
}
