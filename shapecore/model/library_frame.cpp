// Library frame of the geometry library (filled in with the frame's classes).
namespace shapecore_detail {
int libraryFrameAnchor = 0;
}
