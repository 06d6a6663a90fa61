#ifdef GL_ES
precision mediump int;
precision mediump float;
#endif

// The quad arrives already scaled over the view's pixels; the fixed-function
// matrices map it onto the whole clip space.
void main()
{
    gl_Position = ftransform();
}
