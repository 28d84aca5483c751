/*
 * Recovers a flat page in space from four image corners by treating each as a ray from the camera.
 * The camera values must be set before compute3D(), which fills the fields the tilt and texture
 * methods read. Turning only renames corners, so those fields keep the old naming until
 * compute3D() runs again.
 */
#include "imaging/Rectangle3D.h"

#include <cmath>

namespace folivan {

namespace {

constexpr float kPi = 3.1415927f;

Vector3D operator+(Vector3D a, Vector3D b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3D operator-(Vector3D a, Vector3D b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3D operator*(float s, Vector3D a) { return {s * a.x, s * a.y, s * a.z}; }
float dot(Vector3D a, Vector3D b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3D cross(Vector3D a, Vector3D b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(Vector3D a) { return std::sqrt(dot(a, a)); }
float degrees(float radians) { return radians / kPi * 180; }
bool finite(Vector3D a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// Where the line from p along direction meets the plane through the camera with the given normal.
Vector3D alongToPlane(Vector3D p, Vector3D direction, Vector3D normal) {
    // Solves dot(normal, p + s * direction) = 0; a direction parallel to the plane divides by
    // zero, which compute3D() catches as a non-finite point.
    float s = -dot(normal, p) / dot(normal, direction);
    return p + s * direction;
}

}  // namespace

void Rectangle3D::setCameraPropertiesFromSize(platform::Size size) {
    m_cam_half_width = static_cast<int>(size.width * 0.5);
    m_cam_half_height = static_cast<int>(size.height * 0.5);
    m_cam_x_angle = size.width < size.height ? 41.25f : 53.5f;
}

bool Rectangle3D::compute3D() {
    // Focal length in pixels: half width 600 at 41.25 degrees gives tan(69.375 degrees) * 600,
    // about 1594.
    m_z_plane = std::tan(((90 - m_cam_x_angle * 0.5f) / 180) * kPi) * m_cam_half_width;
    auto ray = [&](const Npoint& c) {
        return Vector3D{(c.x() - m_cam_half_width) / m_z_plane, (c.y() - m_cam_half_height) / m_z_plane, 1};
    };
    Vector3D tl = ray(*tlCorner()), tr = ray(*trCorner()), bl = ray(*blCorner()), br = ray(*brCorner());
    Vector3D nTop = cross(tl, tr), nBottom = cross(bl, br), nLeft = cross(tl, bl), nRight = cross(tr, br);
    // Opposite sides are parallel on the page, so both run along the line where their two camera
    // planes cross. This operand order points h right and v down for an upright page.
    Vector3D h = cross(nBottom, nTop);
    Vector3D v = cross(nLeft, nRight);
    m_edge_angle = degrees(std::acos(dot(h, v) / (length(h) * length(v))));
    Vector3D n = cross(h, v);
    m_tilt_vector = (1 / length(n)) * n;
    m_tilt_angle = degrees(std::acos(std::fabs(m_tilt_vector.z)));

    // The picture does not fix the page's size, so this corner is set at depth 1 and lengths mean
    // something only as ratios.
    m_tlPoint = tl;
    m_trPoint = alongToPlane(m_tlPoint, h, nRight);
    m_blPoint = alongToPlane(m_tlPoint, v, nBottom);
    m_brPoint = alongToPlane(m_blPoint, h, nRight);
    m_aspect_ratio = length(m_tlPoint - m_blPoint) / length(m_tlPoint - m_trPoint);

    m_valid = std::isfinite(m_edge_angle) && std::isfinite(m_tilt_angle) && std::isfinite(m_aspect_ratio) &&
              finite(m_tilt_vector) && finite(m_trPoint) && finite(m_blPoint) && finite(m_brPoint);
    return m_valid;
}

// The absolute value ignores which way g points: normal (0, 0, 1) and g (0, 0, -2) give 0 degrees.
double Rectangle3D::computeTiltRelativeTo(Vector3D g) const {
    Vector3D unit = (1 / length(g)) * g;
    float d = dot(m_tilt_vector, unit);
    return std::acos(std::fabs(static_cast<double>(d))) / 3.141592653589793 * 180;
}

platform::Point Rectangle3D::getTextureCoordForX(float u, float v) const {
    Vector3D p = m_tlPoint + u * (m_trPoint - m_tlPoint) + v * (m_blPoint - m_tlPoint);
    // Dividing by depth adds the foreshortening; (0, 0) lands on the top-left corner again.
    return {m_cam_half_width + m_z_plane * p.x / p.z, m_cam_half_height + m_z_plane * p.y / p.z};
}

void Rectangle3D::rotateClockwise() {
    auto tl = tlCorner(), tr = trCorner(), bl = blCorner(), br = brCorner();
    setTlCorner(bl);
    setBlCorner(br);
    setBrCorner(tr);
    setTrCorner(tl);
}

void Rectangle3D::rotateCounterclockwise() {
    auto tl = tlCorner(), tr = trCorner(), bl = blCorner(), br = brCorner();
    setTlCorner(tr);
    setTrCorner(br);
    setBrCorner(bl);
    setBlCorner(tl);
}

void Rectangle3D::rotate(int quarterTurns) {
    // Four turns rename every corner back to itself.
    for (int i = 0; i < quarterTurns % 4; ++i) rotateClockwise();
    // The remainder keeps the sign of quarterTurns: -5 gives -1, one counterclockwise turn.
    for (int i = 0; i > quarterTurns % 4; --i) rotateCounterclockwise();
}

}  // namespace folivan
