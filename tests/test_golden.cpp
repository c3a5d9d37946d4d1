// Rendered images against the table of checksums in tests/data/golden.csv,
// which the native and the Windows build must both meet byte for byte.
//
// To rewrite the table's checksums from the current renderer (native build):
//     Q32_UPDATE_GOLDEN=1 build/native/bin/test_golden
// Rows are added by hand with empty checksums, then filled this way.
#include "render_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

using q32test::Image;
using q32test::Record;

namespace {

// One data line of the table in cell order: cell 0 is the name, 1 to 14 the parameters, 15 to 17
// width, height and mask kind, 18 and 19 the checksums. A width of -1 marks a line with the wrong
// number of cells.
struct Row {
    std::string name;
    int32_t params[14];
    int32_t width, height, mask;
    std::string rgb, index; // 16 hex digits, or empty
};

// getline reports no cell after a final comma, so that one is appended by hand. A new row ending
// in two commas would otherwise split into 19 cells instead of 20 and count as malformed.
std::vector<std::string> Split(const std::string &line) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, ','))
        out.push_back(cell);
    if (!line.empty() && line.back() == ',')
        out.emplace_back();
    return out;
}

// The file's lines; rows are the lines that are neither comments nor the
// header.
std::vector<std::string> &Lines() {
    // Read once, on the first call, and kept for the whole run. The updater depends on this: it
    // truncates the file first and then writes it again from this copy. A file that cannot be
    // opened gives no lines.
    static std::vector<std::string> lines = [] {
        std::vector<std::string> v;
        std::ifstream in(Q32_GOLDEN_CSV);
        std::string line;
        while (std::getline(in, line)) {
            // Without this a file with CRLF line ends would leave a carriage return in the last
            // cell, and the index checksum would never match.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            v.push_back(line);
        }
        return v;
    }();
    return lines;
}

bool IsRow(const std::string &line) {
    return !line.empty() && line[0] != '#' && line.rfind("name,", 0) != 0;
}

// Runs while the test suite is being instantiated, before any test body, so a bad line cannot be
// reported by an assertion here. It becomes a row that the test itself rejects.
std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (const std::string &line : Lines()) {
        if (!IsRow(line))
            continue;
        const auto cells = Split(line);
        Row r{};
        // 20 cells are the name, 14 parameters, width, height, mask kind and two checksums.
        if (cells.size() != 20) {
            // Test names must be unique within the suite; the position in the list keeps two
            // malformed lines apart.
            r.name = "malformed_" + std::to_string(rows.size());
            r.width = -1;
            rows.push_back(r);
            continue;
        }
        r.name = cells[0];
        for (int i = 0; i < 14; ++i)
            r.params[i] = int32_t(std::stol(cells[1 + i]));
        r.width = std::stoi(cells[15]);
        r.height = std::stoi(cells[16]);
        r.mask = std::stoi(cells[17]);
        r.rgb = cells[18];
        r.index = cells[19];
        rows.push_back(r);
    }
    return rows;
}

// Unset, empty and "0" mean a normal comparing run; any other value turns updating on.
bool Updating() {
    const char *v = std::getenv("Q32_UPDATE_GOLDEN");
    return v && *v && std::string(v) != "0";
}

// Filled by the tests of an update run, keyed by row name, and read by the updater after the last
// test.
std::map<std::string, std::pair<std::string, std::string>> &Computed() {
    static std::map<std::string, std::pair<std::string, std::string>> m;
    return m;
}

std::string Hex(uint64_t v) {
    // 16 digits and the terminating zero. Leading zeros are kept, so equal checksums are equal
    // strings.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// Mask kinds: 0 none; 1 a checker of 3 × 2 blocks; 2 an open mask of half
// the image's width and height (the rest counts as closed).
std::vector<uint8_t> MaskBytes(int kind, int32_t w, int32_t h) {
    // The sizes are those of the mask itself, which the caller has already halved for kind 2. In
    // the checker, (3, 0) gives (1 + 0) % 2 = 1 and (3, 2) gives (1 + 1) % 2 = 0.
    std::vector<uint8_t> m(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            m[size_t(y) * w + x] = kind == 1 ? uint8_t((x / 3 + y / 2) % 2) : 1;
    return m;
}

// GoogleTest finds this by argument lookup and shows the row's name in messages instead of the
// bytes of the struct.
void PrintTo(const Row &row, std::ostream *os) {
    *os << row.name;
}

class Golden : public ::testing::TestWithParam<Row> {};

TEST_P(Golden, RenderMatchesTheTable) {
    const Row &row = GetParam();
    ASSERT_GE(row.width, 0) << "malformed row in " << Q32_GOLDEN_CSV;
    Record rec;
    q32test::SetParams(rec.td, row.params);
    Image dest(24, row.width, row.height), index(8, row.width, row.height);
    Image mask;
    // With kind 0 no mask is allocated and the request carries the handle that a default Image
    // holds.
    if (row.mask) {
        const int32_t mw = row.mask == 2 ? row.width / 2 : row.width;
        const int32_t mh = row.mask == 2 ? row.height / 2 : row.height;
        buf32Alloc(&mask.h, 8, mw, mh, 0, 0);
        mask.Fill(MaskBytes(row.mask, mw, mh));
    }
    GenerateRequest req = q32test::Request(rec.td, &dest.h);
    // The request takes the address of a handle for the index image but the mask by value, hence
    // the local copy.
    BufferHandle idx = index.h;
    req.index = &idx;
    req.mask = mask.h;
    ASSERT_EQ(q32GenerateTexture(req), 1);
    const std::string rgb = Hex(q32test::Fnv1a64(dest.Pixels()));
    const std::string ind = Hex(q32test::Fnv1a64(index.Pixels()));
    // An update run only collects. It returns before the comparisons, so outdated or empty
    // checksums do not fail it.
    if (Updating()) {
        Computed()[row.name] = {rgb, ind};
        return;
    }
    ASSERT_FALSE(row.rgb.empty()) << "no checksums yet: run with Q32_UPDATE_GOLDEN=1";
    EXPECT_EQ(rgb, row.rgb) << "colour image";
    EXPECT_EQ(ind, row.index) << "index image";
}

INSTANTIATE_TEST_SUITE_P(Table, Golden, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row> &info) { return info.param.name; });

// A missing or emptied table would leave nothing to render; this keeps such a run from passing.
TEST(GoldenTable, HasRows) {
    EXPECT_GE(Rows().size(), 30u) << Q32_GOLDEN_CSV;
}

// Writes the computed checksums back into the file after an update run.
class Updater : public ::testing::Environment {
  public:
    // Runs once after all tests. Nothing is written when no row was computed, for example when a
    // filter left out the table's tests.
    void TearDown() override {
        if (!Updating() || Computed().empty())
            return;
        // Binary mode keeps Windows from turning each line feed into CRLF.
        std::ofstream out(Q32_GOLDEN_CSV, std::ios::binary | std::ios::trunc);
        for (const std::string &line : Lines()) {
            if (!IsRow(line)) {
                out << line << "\n";
                continue;
            }
            auto cells = Split(line);
            // Malformed lines and rows that did not run are written back with the cells they had,
            // so a filtered update changes only the rows it rendered.
            auto it = cells.size() == 20 ? Computed().find(cells[0]) : Computed().end();
            if (it != Computed().end()) {
                cells[18] = it->second.first;
                cells[19] = it->second.second;
            }
            for (size_t i = 0; i < cells.size(); ++i)
                out << (i ? "," : "") << cells[i];
            out << "\n";
        }
        std::printf("updated %zu rows of %s\n", Computed().size(), Q32_GOLDEN_CSV);
    }
};

// Registered during static initialisation, before the tests start. GoogleTest takes ownership of
// the object and deletes it.
const auto *const kUpdater = ::testing::AddGlobalTestEnvironment(new Updater);

} // namespace
