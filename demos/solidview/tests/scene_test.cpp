/*
 * Checks the scene records and the math under them: creation defaults, object-space and
 * world-space bounds, the home view and its depth range, the matrix and vector helpers, the
 * built-in pyramid and LoadScene's chain of fallbacks. GrCreateScene builds the scene, and
 * GrAllocateGeometry with GrSetPoint fills an entity. GrComputeBounds then derives each entity's
 * box, centre and radius and the scene's, which are the centre and radius GrSetHomeView reads. The
 * LoadScene tests move into a fresh temporary folder, because the fallback names are opened
 * relative to the current folder, and CaptureDiagnostics collects what the loaders print.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "capture.h"
#include "solidview/load_scene.h"
#include "solidview/matrix.h"

namespace {

using namespace solidview;
using solidview_test::CaptureDiagnostics;

// Compares all 16 elements within 1e-5 and reports the index that fails, because products of
// rotations do not give back the identity bit for bit.
void ExpectNear(const Mat4& got, const Mat4& want) {
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << "element " << i;
}

TEST(SceneRecords, CreateSetsTheDefaults) {
    // The counts go lights, entities, materials: 2 lights, 3 entities and 4 materials, and each
    // check reads the last record of its array.
    GrScenePtr scene = GrCreateScene(2, 3, 4);
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->numLights, 2);
    EXPECT_EQ(scene->lights[1].diffuse, (Vec4{0.95f, 0.95f, 0.95f, 0.95f}));
    EXPECT_EQ(scene->lights[1].ambient, (Vec4{0.05f, 0.05f, 0.05f, 1}));
    EXPECT_EQ(scene->materials[3].color, (Vec4{1, 1, 1, 1}));
    EXPECT_EQ(scene->materials[3].specular, (Vec4{0, 0, 0, 1}));
    const GrEntity& e = scene->entities[2];
    EXPECT_EQ(e.drawList, -1);
    EXPECT_EQ(e.obj2world, kIdentity);
    EXPECT_EQ(e.bboxMin, (Vec4{0, 0, 0, 1}));
    EXPECT_EQ(e.numPrimitives, 0);
    EXPECT_EQ(scene->world2eye, kIdentity);

    GrScenePtr dark = GrCreateScene(0, 1, 1);
    ASSERT_TRUE(dark);
    EXPECT_EQ(dark->lights, nullptr);  // no lights: the renderer switches lighting off
    // A negative entity count is refused, so the result is a null pointer.
    EXPECT_FALSE(GrCreateScene(1, -1, 1));
    // GrFreeScene nulls the pointer it is given, so the second call below reaches a null scene.
    GrFreeScene(dark);
    EXPECT_FALSE(dark);
    GrFreeScene(dark);  // nothing to free
    // GrComputeBounds takes a null scene without touching it.
    GrComputeBounds(nullptr);
}

TEST(SceneBounds, EntitiesInObjectSpaceAndTheSceneInWorldSpace) {
    GrScenePtr scene = GrCreateScene(1, 2, 1);
    ASSERT_TRUE(scene);
    GrEntity& moved = scene->entities[0];
    // One primitive over two points, and the primitive's points pointer aims at the start of the
    // entity's own pool.
    ASSERT_TRUE(GrAllocateGeometry(moved, 1, 2));
    moved.primitives[0] = {GR_LINES, 2, moved.pointPool.get()};
    GrSetPoint(moved.pointPool[0], {-1, -2, -3}, {0, 0, 1}, nullptr);
    GrSetPoint(moved.pointPool[1], {1, 2, 3}, {0, 0, 1}, nullptr);
    // Element 12 is the x translation in the column-major layout.
    moved.obj2world[12] = 10;                                   // moved 10 along x
    // Two primitives and no points, so this entity never updates its bounds.
    ASSERT_TRUE(GrAllocateGeometry(scene->entities[1], 2, 0));  // primitives without points

    GrComputeBounds(scene.get());
    // Entity bounds stay in object space: the corners (-1,-2,-3) and (1,2,3) give a centre at the
    // origin and a radius of sqrt(1+4+9) = sqrt(14), with the translation ignored.
    EXPECT_EQ(moved.bboxMin, (Vec4{-1, -2, -3, 1}));
    EXPECT_EQ(moved.center, (Vec4{0, 0, 0, 1}));
    EXPECT_FLOAT_EQ(moved.radius, std::sqrt(14.0f));
    const GrEntity& empty = scene->entities[1];
    // With no points the minimum keeps its 1e12 start, and the radius of about sqrt(3)·1e12
    // follows from that. The scene box below shows that this entity is left out.
    EXPECT_EQ(empty.bboxMin, (Vec4{1e12f, 1e12f, 1e12f, 1e12f}));
    EXPECT_EQ(empty.center, (Vec4{0, 0, 0, 0}));
    EXPECT_NEAR(empty.radius, 1.732e12f, 1e9f);
    // Scene bounds are in world space: the moved entity's x range -1..1 shifted by 10 gives 9..11,
    // and the centre follows to (10,0,0).
    EXPECT_EQ(scene->bboxMin, (Vec4{9, -2, -3, 1}));
    EXPECT_EQ(scene->bboxMax, (Vec4{11, 2, 3, 1}));
    EXPECT_EQ(scene->center, (Vec4{10, 0, 0, 1}));
}

TEST(SceneHomeView, DistanceAndDepthRange) {
    struct Case {
        float fov, radius, zNear, zFar;
        float distance, wantNear, wantFar;
    };
    // The distance is radius·1.1/tan(fov/2). A near plane of 10 with radius 10 drops to 1, a tenth
    // of the radius, while 0.05 is kept. With radius 1000 the far plane of 1000 grows to
    // 2·1.1·1000 = 2200.
    const Case cases[] = {
        {60, 10, 0.05f, 1000, 10 * 1.1f / std::tan(30 * 0.017453289f), 0.05f, 1000},
        {60, 1000, 10, 1000, 1000 * 1.1f / std::tan(30 * 0.017453289f), 10, 2200},
        {60, 10, 10, 1000, 10 * 1.1f / std::tan(30 * 0.017453289f), 1, 1000},
        {0, 10, 10, 1000, 500, 1, 1000},  // no angle: the eye stands 500 away
    };
    for (const Case& c : cases) {
        GrScenePtr scene = GrCreateScene(1, 0, 0);
        scene->radius = c.radius;
        scene->center = {1, 2, 3, 1};
        float z_near = c.zNear, z_far = c.zFar;
        GrSetHomeView(scene.get(), c.fov, z_near, z_far, 1);
        // Element 14 is the eye-space z shift: the centre's z of 3 pushed back by the distance,
        // giving -(3 + d). Element 12 is minus the centre's x.
        EXPECT_NEAR(scene->homeView[14], -(3 + c.distance), 1e-3) << c.fov << " " << c.radius;
        EXPECT_EQ(scene->homeView[12], -1);
        // A last argument of 1 also copies the new home view into world2eye.
        EXPECT_EQ(scene->world2eye, scene->homeView);
        EXPECT_FLOAT_EQ(z_near, c.wantNear);
        EXPECT_FLOAT_EQ(z_far, c.wantFar);
        // Here only homeView is recomputed, now at 30 degrees, so it no longer matches world2eye.
        GrSetHomeView(scene.get(), 30, z_near, z_far, 0);
        EXPECT_NE(scene->world2eye, scene->homeView);  // without reset the view stays
    }
}

TEST(Matrices, MultiplyAppliesTheFirstOperandFirst) {
    Mat4 rotate, shift, both;
    // The rotation's elements are those of the usual matrix taken by rows, so in the
    // column-major reading a quarter turn about +z carries x onto -y.
    MatRotation(rotate, {0, 0, 1}, static_cast<float>(M_PI / 2));
    MatIdentity(shift);
    shift[12] = 5;
    // MatMultiply(out, a, b) applies a and then b to a point: (1,0,0) rotates to (0,-1,0) and then
    // shifts to (5,-1,0).
    MatMultiply(both, rotate, shift);
    Vec3 p;
    MatTransformPoint(p, {1, 0, 0}, both);
    EXPECT_NEAR(p[0], 5, 1e-6);  // rotated onto -y, then shifted along x
    EXPECT_NEAR(p[1], -1, 1e-6);
    // The square is a half turn plus translations. MatRotateVector leaves the translation out, so
    // (1,0,0) only turns to (-1,0,0).
    MatMultiply(both, both, both);  // output may be an input
    MatRotateVector(p, {1, 0, 0}, both);
    EXPECT_NEAR(p[0], -1, 1e-6);
}

TEST(Matrices, RigidInverseUndoesTheTransform) {
    Mat4 m, inverse, product;
    MatRotation(m, {1, 2, 3}, 0.4f);
    m[12] = 3, m[13] = -4, m[14] = 7;
    // m is a rotation plus a translation, and m times its inverse must come back to the identity
    // within 1e-5.
    MatRigidInverse(inverse, m);
    MatMultiply(product, m, inverse);
    ExpectNear(product, kIdentity);
    // Output and input may be the same matrix.
    MatRigidInverse(m, m);  // in place
    ExpectNear(m, inverse);
}

TEST(Matrices, RotationOfATinyVectorIsTheIdentity) {
    Mat4 m;
    // The matrix is filled with non-identity values first, so the next check proves MatRotation
    // overwrites all 16 elements, including the bottom row.
    MatSet(m, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1);
    // The axis length is about 7e-5, and the result is the identity even for an angle of 1e6.
    MatRotation(m, {0.00005f, 0, 0.00005f}, 1e6f);
    EXPECT_EQ(m, kIdentity);
    // The axis is not normalized: its length of 2 scales the angle.
    MatRotation(m, {0, 2, 0}, 0.25f);  // 0.5 radian about y
    // Read column-major, m[2] = sin and m[8] = -sin, which matches the usual rotation about y
    // taken by rows.
    EXPECT_NEAR(m[0], std::cos(0.5f), 1e-6);
    EXPECT_NEAR(m[2], std::sin(0.5f), 1e-6);
    EXPECT_NEAR(m[8], -std::sin(0.5f), 1e-6);
}

TEST(Vectors, NormalizeCrossAndLength) {
    struct Case {
        Vec3 in, out;
    };
    // A length within a hair of 1 is copied as it is, and a length of about 0.0014 counts as zero
    // and gives the zero vector instead of a blown-up unit vector.
    const Case cases[] = {
        {{3, 0, 4}, {0.6f, 0, 0.8f}},
        {{1.000001f, 0, 0}, {1.000001f, 0, 0}},  // nearly unit: copied unchanged
        {{0.001f, 0.001f, 0}, {0, 0, 0}},        // nearly zero
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Vec3 out;
        VecNormalize(out, c.in);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c.out[k], 1e-7);
    }
    Vec3 v{1, 0, 0};
    // The output may alias an input: (1,0,0)×(0,1,0) = (0,0,1) written over v.
    VecCross(v, v, {0, 1, 0});
    EXPECT_EQ(v, (Vec3{0, 0, 1}));
    // sqrt(4+9+36) = sqrt(49) = 7.
    EXPECT_FLOAT_EQ(VecLength({2, 3, 6}), 7);
}

TEST(Pyramid, SixTrianglesWithAColouredApexAndBase) {
    CaptureDiagnostics log;
    GrScenePtr scene = CreatePyramid();
    ASSERT_TRUE(scene);
    // 18 points are six triangles of three points, all in one primitive of one entity.
    EXPECT_EQ(log.text(), "pyramid.c: CreatePyramid, 1 entities, 1 primitives, 18 points\n");
    const GrPrimitive& p = scene->entities[0].primitives[0];
    EXPECT_EQ(p.type, GR_TRIANGLES);
    EXPECT_EQ(p.numPoints, 18);
    EXPECT_EQ(p.points[0].position, (Vec4{0, 1, 0, 1}));
    // The colour comes through the point's material pointer and not from the point itself.
    EXPECT_EQ(p.points[0].material->color, (Vec4{1, 0, 0, 1}));  // red apex
    EXPECT_EQ(p.points[8].position, (Vec4{-1, -1, -1, 1}));
    EXPECT_EQ(p.points[8].material->color, (Vec4{1, 0, 1, 1}));  // magenta corner
    EXPECT_EQ(p.points[12].normal, (Vec4{0, -1, 0, 1}));
    // Normals carry w = 1, and the side normal is 1/sqrt(2) rounded to 0.707.
    EXPECT_EQ(p.points[3].normal, (Vec4{0.707f, 0.707f, 0, 1}));
}

// Each test runs in its own temporary folder named after the process id, so the fallback names
// solidview.dxf and solidview.dat are looked up there and not in the real working folder.
class LoadSceneInFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("solidview_load_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        saved_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        // The old folder is restored before the temporary one is removed, so the process never
        // stands in a deleted folder.
        std::filesystem::current_path(saved_);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_, saved_;
};

TEST_F(LoadSceneInFolder, FallsBackToThePyramid) {
    CaptureDiagnostics log;
    SceneLoadSettings settings;
    settings.fileName = "../data/widget.dat";
    float z_near = 10, z_far = 1000;
    std::int32_t selected = -1;
    GrScenePtr scene = LoadScene(settings, 60, z_near, z_far, selected);
    ASSERT_TRUE(scene);
    // The order is fixed: the requested file, then solidview.dxf, then solidview.dat, each one
    // reported as it fails, and then the pyramid.
    EXPECT_EQ(log.text(),
              "Invert Normals: Off\nSmooth Normals: Off\nReverse Polygon Order: Off\n"
              "Attempting to open JNDV2 file: ../data/widget.dat\n"
              "jndv2.c: DatReadScene, Unable to open file '../data/widget.dat' for reading.\n"
              "Unable to open file.\nTrying solidview.dxf\n"
              "dxf.c: ParseDxf, Unable to open file 'solidview.dxf' for reading.\n"
              "dxf.c: ReadDxf, Unable to parse file 'solidview.dxf'\n"
              "Unable to open file.\nTrying solidview.dat\n"
              "jndv2.c: DatReadScene, Unable to open file 'solidview.dat' for reading.\n"
              "Unable to open file.\nUsing default pyramid.\n"
              "pyramid.c: CreatePyramid, 1 entities, 1 primitives, 18 points\n"
              "Scene successfully created.\n");
    // The pyramid's corners are at ±1, so its radius is sqrt(3) ≈ 1.732 and its near plane ends at
    // a tenth of that.
    EXPECT_NEAR(scene->radius, 1.732f, 1e-3);
    EXPECT_NEAR(z_near, 0.1732f, 1e-4);  // 1, then widened to the pyramid
    EXPECT_EQ(z_far, 10);
    EXPECT_EQ(selected, 1);  // the whole scene
    EXPECT_EQ(scene->world2eye, scene->homeView);
}

TEST_F(LoadSceneInFolder, FallsBackToTheDrawingInTheCurrentFolder) {
    // The smallest drawing the DXF reader accepts: one POINT at x = 4 in an ENTITIES section.
    std::ofstream("solidview.dxf")
        << "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n4\n0\nENDSEC\n0\nEOF\n";
    CaptureDiagnostics log;
    SceneLoadSettings settings;
    settings.fileType = SCENE_DXF;
    settings.fileName = "missing.dxf";
    settings.smoothNormals = 1;
    float z_near = 10, z_far = 1000;
    std::int32_t selected = 0;
    GrScenePtr scene = LoadScene(settings, 60, z_near, z_far, selected);
    ASSERT_TRUE(scene);
    EXPECT_NE(log.text().find("Smooth Normals: On\n"), std::string::npos);
    EXPECT_NE(log.text().find("Trying solidview.dxf\ndxf.c: ReadDxf, 1 entities"),
              std::string::npos)
        << log.text();
    EXPECT_EQ(selected, 0);  // a valid selection stays
    // The single point sets the whole box, so the minimum is (4,0,0).
    EXPECT_EQ(scene->bboxMin, (Vec4{4, 0, 0, 1}));
}

}  // namespace
