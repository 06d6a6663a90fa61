#ifndef QUAD_H
#define QUAD_H

// What a pass of the flame draws to cover its pixels: the square of side 1
// centred on the origin, which the model-view matrix stretches over them.
// Its owner makes it (a view owns a QvGeometryRectangle) and keeps it for as
// long as the passes that draw it; both calls need the drawing context
// current.
class Quad
{
public:
    virtual ~Quad() = default;

    // Makes its buffers in the current context, again after a change of
    // context.
    virtual void initialize() = 0;
    virtual void draw() = 0;
};

#endif // QUAD_H
