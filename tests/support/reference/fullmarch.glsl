#ifdef GL_ES
precision mediump int;
precision mediump float;
#endif

uniform float iHeight;
uniform float iTime;
uniform float iWidth;

// The lattice repeats every rowPeriod rows along y. Rows from rowBase up
// keep their own keys for a whole period, which holds everything the flame
// meets (the bounding sphere, the fine noise at three times its scale) with
// the coarse noise moved by up to 3,600 rows: the picture is the same as
// without the repeat for the first hour. The time, which moves the coarse
// noise by two rows a unit, then starts over without a seam (QtFlame), and
// stays as fine in single precision as in the first hour.
const float rowBase = -320.0;
const float rowPeriod = 4096.0;

// The easing across a cell.
vec3 ease(vec3 f)
{
    return 0.5 - 0.5 * cos(f * 3.1415926);
}

// Smooth value noise: the eased trilinear blend of sin(k * cos(k)) at the
// eight lattice corners around p, k = x + 57 y + 21 z.
float noise(vec3 p)
{
    vec3 i = floor(p);
    vec3 f = ease(p - i);
    vec2 rows = mod(vec2(i.y, i.y + 1.0) - rowBase, rowPeriod) + rowBase;
    vec2 s = i.x + 57.0 * rows + 21.0 * i.z;
    vec4 a = vec4(s.x, s.y, s.x + 21.0, s.y + 21.0);
    vec4 b = a + 1.0;
    vec4 e = mix(sin(a * cos(a)), sin(b * cos(b)), f.x);
    vec2 g = mix(e.xz, e.yw, f.y);
    return mix(g.x, g.y, f.z);
}

// Negative inside the noise-displaced ellipsoid, positive outside.
float flame(vec3 p)
{
    vec3 q = p * vec3(1.0, 0.5, 1.0);
    float body = length(vec3(0.0, -1.0, 0.0) - q) - 1.0;
    float n = noise(p + vec3(0.0, 2.0 * iTime, 0.0)) + 0.5 * noise(3.0 * p);
    return body + 0.25 * p.y * n;
}

float scene(vec3 p)
{
    return min(100.0 - length(p), abs(flame(p)));
}

// The march as first written: every pixel takes all 64 steps, and each step
// evaluates the flame. Kept as the reference the shipped shader must match.
//
// Marches a fixed number of steps. The result holds the end point and the
// glow: the last step, as a fraction, taken inside the bounding sphere.
vec4 raymarch(vec3 origin, vec3 direction)
{
    const float eps = 0.02;
    vec3 p = origin;
    float glow = 0.0;
    for (int i = 0; i < 64; i++) {
        float d = scene(p);
        p += (d + eps) * direction;
        if (d > 0.0)
            glow = float(i) / 64.0;
    }
    return vec4(p, glow);
}

void main()
{
    vec2 u = 2.0 * gl_FragCoord.xy / vec2(iWidth, iHeight) - 1.0;
    u.x *= iWidth / iHeight;

    vec3 origin = vec3(0.0, -2.0, 4.0);
    vec3 direction = normalize(vec3(1.6 * u.x, -u.y, -1.5));
    vec4 march = raymarch(origin, direction);

    vec4 colour = mix(vec4(1.0, 0.5, 0.1, 1.0), vec4(0.1, 0.5, 1.0, 1.0), 0.4 + 0.02 * march.y);
    float weight = pow(2.0 * march.w, 4.0);
    gl_FragColor = mix(vec4(0.0), colour, weight);
}
