// A fragment shader that does not compile: the statement lacks its semicolon.
uniform float iTime;

void main()
{
    gl_FragColor = vec4(iTime, 0.5, 0.25, 1.0)
}
