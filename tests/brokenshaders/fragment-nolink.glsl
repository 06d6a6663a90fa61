// A fragment shader that compiles but does not link: the function it calls
// is declared and never defined.
uniform float iTime;

vec4 flameColour(float time);

void main()
{
    gl_FragColor = flameColour(iTime);
}
