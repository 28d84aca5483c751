#pragma once
// A page outline reconstructed as a flat parallelogram in space, seen by a pinhole camera whose principal
// point is the image centre: how square and how tilted the page is, its side ratio, and the 3-D corners
// the perspective warp samples through. Built, computed and read on one thread.

#include "imaging/Tetragon.h"
#include "imaging/Vector3D.h"

namespace folivan {

class Rectangle3D : public Tetragon {
  public:
    Rectangle3D() = default;

    // Half sizes truncated to whole pixels; a portrait image gets the narrower angle of view.
    void setCameraPropertiesFromSize(platform::Size size);
    // Every result field from the corners and the camera. Answers false, and isValid() turns false, when a
    // result is not finite (coinciding or collinear corners): callers must then not use the results.
    bool compute3D();
    bool isValid() const { return m_valid; }
    // Degrees between the page normal and the direction g, 0 .. 90.
    double computeTiltRelativeTo(Vector3D g) const;
    // Perspective-correct image position of the page point (u, v), from the last compute3D().
    platform::Point getTextureCoordForX(float u, float v) const override;

    // Rename the corners for a page turned a quarter turn; the results are not recomputed.
    void rotateClockwise();
    void rotateCounterclockwise();
    void rotate(int quarterTurns);

    int cam_half_width() const { return m_cam_half_width; }
    void setCam_half_width(int value) { m_cam_half_width = value; }
    int cam_half_height() const { return m_cam_half_height; }
    void setCam_half_height(int value) { m_cam_half_height = value; }
    float cam_x_angle() const { return m_cam_x_angle; }
    void setCam_x_angle(float degrees) { m_cam_x_angle = degrees; }
    float cam_y_angle() const { return m_cam_y_angle; }
    void setCam_y_angle(float degrees) { m_cam_y_angle = degrees; }
    float aspect_ratio() const { return m_aspect_ratio; }
    void setAspect_ratio(float value) { m_aspect_ratio = value; }
    float edge_angle() const { return m_edge_angle; }
    void setEdge_angle(float degrees) { m_edge_angle = degrees; }
    float tilt_angle() const { return m_tilt_angle; }
    void setTilt_angle(float degrees) { m_tilt_angle = degrees; }
    Vector3D tilt_vector() const { return m_tilt_vector; }
    void setTilt_vector(Vector3D value) { m_tilt_vector = value; }
    float z_plane() const { return m_z_plane; }
    Vector3D tlPoint() const { return m_tlPoint; }
    Vector3D trPoint() const { return m_trPoint; }
    Vector3D blPoint() const { return m_blPoint; }
    Vector3D brPoint() const { return m_brPoint; }

  private:
    int m_cam_half_width{600};
    int m_cam_half_height{800};
    float m_cam_x_angle{41.25f};
    float m_cam_y_angle{53.5f};
    float m_aspect_ratio{0};
    float m_edge_angle{0};
    float m_tilt_angle{0};
    Vector3D m_tilt_vector;
    float m_z_plane{0};
    Vector3D m_tlPoint;
    Vector3D m_trPoint;
    Vector3D m_blPoint;
    Vector3D m_brPoint;
    bool m_valid{false};
};

}  // namespace folivan
