#ifdef GL_ES
precision mediump int;
precision mediump float;
#endif

// Fills the flame's noise table (fragment.glsl): the lattice value
// h(k) = sin(k * cos(k)) at every key the flame can meet, computed here by
// the same expression on the same hardware, so that a lookup gives exactly
// the value the shader would have computed. Texel n of the 512-wide table
// holds h(k), h(k + 1), h(k + 21) and h(k + 22) for k = firstKey + n: the
// four lattice corners along x of one y row of a noise cell.
const float firstKey = -32768.0;
const float tableWidth = 512.0;

void main()
{
    vec2 texel = floor(gl_FragCoord.xy);
    float k = firstKey + texel.y * tableWidth + texel.x;
    vec4 a = k + vec4(0.0, 1.0, 21.0, 22.0);
    gl_FragColor = sin(a * cos(a));
}
