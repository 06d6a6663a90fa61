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

// The lattice values h(k) = sin(k * cos(k)) for the keys k, k + 1, k + 21
// and k + 22: the four corners along x of one y row of a noise cell.
#ifdef NOISE_TABLE
// Looked up rather than computed, where the view could make the table
// (noisetable.glsl): texel n of the 512-wide table holds the four for
// k = firstKey + n, computed by the same expression on the same hardware.
// Keys run from about -25,000 to 222,000 (x and z within the sphere, or
// three times that for the fine noise, and the rows above); the table
// holds 512 x 512 from firstKey.
const float firstKey = -32768.0;
const float tableWidth = 512.0;
uniform sampler2D iNoise;

vec4 lattice(float k)
{
    float n = k - firstKey;
    float row = floor(n / tableWidth);
    vec2 texel = vec2(n - row * tableWidth, row);
    return texture2D(iNoise, (texel + 0.5) / tableWidth);
}
#else
vec4 lattice(float k)
{
    vec4 a = k + vec4(0.0, 1.0, 21.0, 22.0);
    return sin(a * cos(a));
}
#endif

// The easing across a cell, 0.5 - 0.5 cos(pi f), without the cosine: the
// odd polynomial of 0.5 + 0.5 sin(pi x) about the cell's middle, x = f - 0.5,
// to degree 9, which keeps within 2e-6 of it over the whole cell.
vec3 ease(vec3 f)
{
    vec3 x = f - 0.5;
    vec3 x2 = x * x;
    return 0.5 + x * (1.5707963 + x2 * (-2.5838564 + x2 * (1.2750820 + x2 * (-0.2996323 + x2 * 0.0410729))));
}

// Smooth value noise: the eased trilinear blend of h at the eight lattice
// corners around p, k = x + 57 y + 21 z.
float noise(vec3 p)
{
    vec3 i = floor(p);
    vec3 f = ease(p - i);
    vec2 rows = mod(vec2(i.y, i.y + 1.0) - rowBase, rowPeriod) + rowBase;
    vec2 s = i.x + 57.0 * rows + 21.0 * i.z;
    vec4 near = lattice(s.x);
    vec4 far = lattice(s.y);
    vec4 e = mix(vec4(near.x, far.x, near.z, far.z), vec4(near.y, far.y, near.w, far.w), f.x);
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

// Marches 64 steps. The result holds the end point and the glow: the last
// step, as a fraction, taken inside the bounding sphere.
//
// Inside the sphere the scene is never negative. Once a step finds it
// negative the ray has left the sphere for good: from then on the glow stays
// as it is, and the flame field, far larger out there than the distance to
// the sphere, no longer decides the scene. The remaining steps only settle
// the point onto the sphere, and need no noise; and since every ray starts
// near the sphere's centre and leaves it almost square to its surface, the
// point has settled after a step or two, where nothing more moves it. Most
// rays leave within a dozen steps: settling them to the 64th took a third
// of the frame.
vec4 raymarch(vec3 origin, vec3 direction)
{
    const float eps = 0.02;
    vec3 p = origin;
    float glow = 0.0;
    int i = 0;
    for (; i < 64; i++) {
        float d = scene(p);
        p += (d + eps) * direction;
        if (d > 0.0)
            glow = float(i) / 64.0;
        else if (d < 0.0)
            break;
    }
    for (i++; i < 64; i++) {
        float step = 100.0 - length(p) + eps;
        p += step * direction;
        if (abs(step) < 0.0001)
            break;
    }
    return vec4(p, glow);
}

// The ray through a point of the frame, in pixels from its lower left corner.
vec3 rayThrough(vec2 point)
{
    vec2 u = 2.0 * point / vec2(iWidth, iHeight) - 1.0;
    u.x *= iWidth / iHeight;
    return normalize(vec3(1.6 * u.x, -u.y, -1.5));
}

#if defined(COARSE_MARCH)
// The coarse samples of a sparse march (SparseMarch): texel (i, j) marches
// the ray through the corner of the pixel blocks at (i, j) iBlock pixels,
// and keeps its last step inside the sphere, 0 to 63 as 0 to 63 levels of
// red, and whether the ray settled onto the sphere, in green.
uniform float iBlock;

void main()
{
    vec4 march = raymarch(vec3(0.0, -2.0, 4.0), rayThrough(floor(gl_FragCoord.xy) * iBlock));
    float settled = abs(length(march.xyz) - 100.02) < 0.001 ? 1.0 : 0.0;
    gl_FragColor = vec4(march.w * 64.0 / 255.0, settled, 0.0, 1.0);
}
#else
#ifdef SPARSE_MARCH
// Per block of iBlock x iBlock pixels, the step its coarse samples agree on,
// in levels of red, or 255 where they differ (SparseMarch).
uniform sampler2D iBlocks;
uniform vec2 iBlocksSize;
uniform float iBlock;

// Where a straight ray from the origin meets the sphere the settling steps
// stop at, 100 + eps: where every ray that settled ends, within 0.0001.
vec3 onSphere(vec3 origin, vec3 direction)
{
    float b = dot(origin, direction);
    float t = -b + sqrt(b * b - dot(origin, origin) + 100.02 * 100.02);
    return origin + t * direction;
}
#endif

void main()
{
    vec3 origin = vec3(0.0, -2.0, 4.0);
    vec3 direction = rayThrough(gl_FragCoord.xy);
#ifdef SPARSE_MARCH
    vec2 block = floor(gl_FragCoord.xy / iBlock);
    float agreed = floor(texture2D(iBlocks, (block + 0.5) / iBlocksSize).r * 255.0 + 0.5);
    vec4 march;
    if (agreed < 64.0)
        march = vec4(onSphere(origin, direction), agreed / 64.0);
    else
        march = raymarch(origin, direction);
#else
    vec4 march = raymarch(origin, direction);
#endif

    vec4 colour = mix(vec4(1.0, 0.5, 0.1, 1.0), vec4(0.1, 0.5, 1.0, 1.0), 0.4 + 0.02 * march.y);
    float weight = pow(2.0 * march.w, 4.0);
    gl_FragColor = mix(vec4(0.0), colour, weight);
}
#endif
