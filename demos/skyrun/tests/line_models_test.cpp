// The built-in models and their vertex tables: every distinct point once, every record pointing
// at the first record with its point.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "line_models.h"

namespace {

using skyrun::LineModel;
using skyrun::LineRecord;

struct ModelCase {
    const char* name;
    LineModel (*make)();
    std::size_t records;
    std::size_t points;  // distinct points: 8 corners per box, 11 x 11 grid crossings
};

class SkyrunBuiltInModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(SkyrunBuiltInModel, EveryRecordSharesTheEntryOfTheFirstRecordWithItsPoint) {
    const ModelCase& c = GetParam();
    const LineModel model = c.make();
    ASSERT_EQ(model.records.size(), c.records);
    ASSERT_EQ(model.vertices.size(), c.records);
    EXPECT_EQ(skyrun::used_vertices(model), c.points);
    std::map<std::tuple<int, int, int>, std::size_t> first;
    for (std::size_t k = 0; k < model.records.size(); ++k) {
        const LineRecord& r = model.records[k];
        first.try_emplace({r.x, r.y, r.z}, k);
        ASSERT_GE(r.vertex, 0);
        ASSERT_LT(static_cast<std::size_t>(r.vertex), c.points);
        EXPECT_EQ(model.vertices[static_cast<std::size_t>(r.vertex)].record,
                  static_cast<std::int32_t>(first.at({r.x, r.y, r.z})))
            << "record " << k;
        // Each closed rectangle: a move, then four lines ending on its first corner.
        EXPECT_EQ(r.pen, k % 5 == 0 ? 0 : 1) << "record " << k;
        if (k % 5 == 4) {
            EXPECT_EQ(r.vertex, model.records[k - 4].vertex) << "record " << k;
        }
    }
    EXPECT_EQ(first.size(), c.points);
    for (std::size_t e = c.points; e < model.vertices.size(); ++e)
        EXPECT_EQ(model.vertices[e].record, -1);
}

INSTANTIATE_TEST_SUITE_P(Models, SkyrunBuiltInModel,
                         ::testing::Values(ModelCase{"buildings", skyrun::buildings, 690, 184},
                                           ModelCase{"grid", skyrun::ground_grid, 500, 121}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SkyrunLineModels, RecordsFollowTheBoxAndGridTables) {
    const LineModel town = skyrun::buildings();
    const LineModel grid = skyrun::ground_grid();
    struct Expected {
        const LineModel* model;
        std::size_t index;
        LineRecord record;  // vertex not compared
    };
    const Expected cases[] = {
        {&town, 0, {0, -290, 0, -290, 0, 0}},     // box 1, face z = z0: move to (x0, 0, z0)
        {&town, 2, {1, -210, 158, -290, 0, 0}},   // (x1, h, z0)
        {&town, 9, {1, -210, 0, -290, 0, 0}},     // face x = x1 closes on (x1, 0, z0)
        {&town, 25, {0, -290, 158, -290, 0, 0}},  // roof: move to (x0, h, z0)
        {&town, 26, {1, -290, 158, -258, 0, 0}},  // (x0, h, z1)
        {&town, 30, {0, -290, 0, 10, 0, 0}},      // box 2 starts
        {&town, 689, {1, 210, 105, 210, 0, 0}},   // box 23's roof closes on (x0, h, z0)
        {&grid, 0, {0, -500, 0, -500, 0, 0}},
        {&grid, 1, {1, -500, 0, -400, 0, 0}},
        {&grid, 2, {1, -400, 0, -400, 0, 0}},
        {&grid, 5, {0, -500, 0, -400, 0, 0}},   // next square along z
        {&grid, 50, {0, -400, 0, -500, 0, 0}},  // next column along x
        {&grid, 498, {1, 500, 0, 400, 0, 0}},
    };
    for (const Expected& c : cases) {
        const LineRecord& r = c.model->records[c.index];
        EXPECT_EQ(std::tie(r.pen, r.x, r.y, r.z, r.spare),
                  std::tie(c.record.pen, c.record.x, c.record.y, c.record.z, c.record.spare))
            << "record " << c.index;
    }
}

TEST(SkyrunLineModels, VertexTableOfAHandWrittenModel) {
    LineModel model;
    const int points[][3] = {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}, {7, 8, 9}, {4, 5, 6}};
    for (const auto& p : points) model.records.push_back({1, p[0], p[1], p[2], 0, -1});
    skyrun::build_vertex_table(model);
    std::vector<std::int32_t> vertex, first;
    for (const LineRecord& r : model.records) vertex.push_back(r.vertex);
    for (const skyrun::VertexEntry& e : model.vertices) first.push_back(e.record);
    EXPECT_EQ(vertex, (std::vector<std::int32_t>{0, 1, 0, 2, 1}));
    EXPECT_EQ(first, (std::vector<std::int32_t>{0, 1, 3, -1, -1}));
    EXPECT_EQ(skyrun::used_vertices(model), 3u);
}

}  // namespace
