/*
 * Loads a grid of values from a binary file and interpolates between its nodes. ReloadFromBuf
 * parses and checks the data into a new Table and swaps the shared pointer under mu as its last
 * step, so a failed load leaves the old grid in use. Readers take a snapshot under the same lock
 * and then work without it, on a table that stays alive and unchanged while they hold it. GetValue
 * combines the usable corners of the surrounding cell, weighted by distance.
 */
#include "hux/goutils/gis/grid_interpose_v3.h"

#include <cmath>
#include <optional>

#include "corekit/files.h"
#include "corekit/format.h"
#include "hux/goutils/gis/geodesy.h"
#include "hux/goutils/gis/grid_index.h"
#include "hux/goutils/gis/idw.h"

namespace gis {

namespace {

constexpr uint8_t kHeaderMarker = 0x0D;
constexpr uint8_t kRowMarker = 0x10;

// Big-endian fields read one after another, failing like a stream read:
// "EOF" when nothing is left, "unexpected EOF" when the field is cut.
class BEReader {
 public:
  explicit BEReader(std::string_view data) : data_(data) {}
  bool more() const { return pos_ < data_.size(); }
  // Has no bounds check: call it only after more() or a length test.
  uint8_t byte() { return static_cast<uint8_t>(data_[pos_++]); }

  template <class T>
  std::optional<T> read(corekit::Error& err) {
    constexpr size_t n = sizeof(T);
    if (data_.size() - pos_ < n) {
      err = corekit::NewError(pos_ == data_.size() ? "EOF" : "unexpected EOF");
      // Dropping the remainder makes more() false, so a cut field cannot be taken for further
      // markers.
      pos_ = data_.size();
      return std::nullopt;
    }
    // The bytes are gathered unsigned and converted to T at the end, which restores the sign: FF
    // FF FF FE gives -2 as int32_t, and 01 2C gives 300 as uint16_t.
    std::make_unsigned_t<T> v = 0;
    for (size_t i = 0; i < n; ++i) v = static_cast<std::make_unsigned_t<T>>((v << 8) | byte());
    return static_cast<T>(v);
  }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

struct Header {
  int32_t tag = 0;
  uint32_t posScale = 0;
  uint32_t valScale = 0;
  int32_t invalid = 0;
  uint16_t cols = 0;
  uint16_t rows = 0;
  uint32_t startLng = 0, stepLng = 0, startLat = 0, stepLat = 0;
};

// Reads the 36 bytes after the marker in file order, longitude before latitude. Once a read fails,
// the later ones are skipped, so err keeps the first failure and testing the last field covers
// them all. h is untouched on failure.
corekit::Error readHeader(BEReader& r, Header& h) {
  corekit::Error err;
  auto tag = r.read<int32_t>(err);
  auto p = tag ? r.read<uint32_t>(err) : std::nullopt;
  auto q = p ? r.read<uint32_t>(err) : std::nullopt;
  auto inv = q ? r.read<int32_t>(err) : std::nullopt;
  auto cols = inv ? r.read<uint16_t>(err) : std::nullopt;
  auto rows = cols ? r.read<uint16_t>(err) : std::nullopt;
  auto sLng = rows ? r.read<uint32_t>(err) : std::nullopt;
  auto dLng = sLng ? r.read<uint32_t>(err) : std::nullopt;
  auto sLat = dLng ? r.read<uint32_t>(err) : std::nullopt;
  auto dLat = sLat ? r.read<uint32_t>(err) : std::nullopt;
  if (!dLat) return err;
  h = Header{*tag, *p, *q, *inv, *cols, *rows, *sLng, *dLng, *sLat, *dLat};
  return {};
}

// A scale or step of 0 gives infinite heights or a grid of one point, and
// no nodes is no grid: such a header must not replace the grid in use.
corekit::Error checkHeader(const Header& h) {
  const double p = h.posScale;
  // The 1.0 moves the sums into double, where they cannot wrap as 32-bit integers would. With
  // scale 10000, start 300000, step 1000 and 101 rows the last row is at 40 degrees.
  const bool sane = h.posScale > 0 && h.valScale > 0 && h.cols > 0 && h.rows > 0 && h.stepLng > 0 &&
                    h.stepLat > 0 && (h.startLat + (h.rows - 1.0) * h.stepLat) / p <= 90 &&
                    (h.startLng + (h.cols - 1.0) * h.stepLng) / p <= 360;
  if (sane) return {};
  return corekit::Errorf("非法的文件头:位置比例%d, 数值比例%d, 列%d×行%d, 起点%d/%d, 步长%d/%d", int64_t{h.posScale},
                         int64_t{h.valScale}, int64_t{h.cols}, int64_t{h.rows}, int64_t{h.startLng}, int64_t{h.startLat},
                         int64_t{h.stepLng}, int64_t{h.stepLat});
}

}  // namespace

std::pair<int64_t, corekit::Error> GisInterposeV3::CheckReloadFromFile(const std::string& path) {
  auto [data, err] = corekit::ReadFile(path);
  if (err) return {0, err};
  return ReloadFromBuf(data);
}

std::pair<int64_t, corekit::Error> GisInterposeV3::ReloadFromBuf(std::string_view data) {
  BEReader r(data);
  std::optional<Header> head;
  std::vector<float> values;
  int64_t rows = 0;
  corekit::Error stop;
  // A byte that is neither marker is skipped. A row is its marker followed by one 4-byte value per
  // column, so the row length is known only from the header before it.
  while (r.more() && !stop) {
    const uint8_t marker = r.byte();
    if (marker == kHeaderMarker) {
      Header h;
      if (auto err = readHeader(r, h)) return {rows, err};
      head = h;
      values.clear();  // the row count goes on
    } else if (marker == kRowMarker) {
      const int cols = head ? head->cols : 0;
      const float q = head ? static_cast<float>(head->valScale) : 1.0f;
      int c = 0;
      for (; c < cols; ++c) {
        auto raw = r.read<int32_t>(stop);
        if (!raw) break;
        values.push_back(static_cast<float>(*raw) / q);
      }
      // A row cut short is not counted, though the values read from it stay in the list and upset
      // the size check below.
      if (c == cols) ++rows;
    }
  }
  // A file without a header is as broken as a short one: an empty download
  // must not wipe the grid.
  if (!head || values.size() != static_cast<size_t>(head->cols) * head->rows) {
    if (stop) return {rows, stop};
    return {0, corekit::NewError("非法的数据, 数据缺失")};
  }
  if (auto err = checkHeader(*head)) return {0, err};
  auto t = std::make_shared<Table>();
  const double p = head->posScale;
  t->cnt = rows;
  t->datatag = head->tag;
  t->invalidValue = head->invalid;
  // Start and step are stored as whole numbers in units of 1 / posScale degrees: 300000 and 1000
  // at scale 10000 mean 30 and 0.1 degrees.
  t->gridOpt = TGisGridV3{head->startLat / p, head->startLng / p, head->stepLat / p, head->stepLng / p};
  t->xFieldN = head->cols;
  t->yFieldN = head->rows;
  t->lst = std::move(values);
  std::lock_guard lock(mu);
  table = std::move(t);
  return {rows, {}};
}

std::shared_ptr<const GisInterposeV3::Table> GisInterposeV3::snapshot() const {
  std::lock_guard lock(mu);
  return table;
}

// A position outside the table gives the invalid value, so callers treat it like a node without
// data.
double GisInterposeV3::Table::valueAt(double lat, double lng) const {
  const int64_t i = GridIndex(gridOpt, xFieldN, yFieldN, lat, lng);
  return i < 0 ? invalidValue : lst[static_cast<size_t>(i)];
}

// The temporary pointer from snapshot lives until the call ends, so a reload meanwhile cannot free
// the table.
double GisInterposeV3::FindBaseItemByBL(double lat, double lng) const { return snapshot()->valueAt(lat, lng); }

std::pair<bool, double> GisInterposeV3::GetValue(double lat, double lng, utils::BytesBuilder* trace) const {
  // One snapshot serves the whole calculation; fetching the table again halfway could mix nodes of
  // two grids.
  auto t = snapshot();
  if (t->lst.empty()) return {false, 0};
  std::vector<BLPoint> nodes;
  std::vector<double> vals, dis;
  for (const BLPoint& node : t->gridOpt.FindNearest4Grid(lat, lng)) {
    // The corner is looked up by its coordinates, and rounding to the nearest node absorbs their
    // floating-point error. At the table's edge, corners beyond it come back invalid and are left
    // out.
    const double v = t->valueAt(node.B, node.L);
    if (v == t->invalidValue) continue;
    nodes.push_back(node);
    vals.push_back(v);
    dis.push_back(CalcuDis(lng, lat, node.L, node.B));
  }
  if (nodes.empty()) return {false, 0};
  const std::vector<double> w = IdwWeights(dis);
  double sum = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    sum += w[i] * vals[i];
    // The last figure traced is the running sum, so the final line shows the result.
    if (trace) {
      trace->Appendf("格网点:[%.4f-%.4f],值:%.2f, 权重:%.2f,距离:%.2f, 计算值:%.4f\r\n", nodes[i].L, nodes[i].B,
                     vals[i], w[i], dis[i], sum);
    }
  }
  return {true, sum};
}

std::string GisInterposeV3::Status() const {
  auto t = snapshot();
  if (t->lst.empty()) return "NULL";
  return t->gridOpt.StatusText(static_cast<int64_t>(t->lst.size()));
}

// Counts the rows read at loading, whereas Status reports the number of node values.
int64_t GisInterposeV3::Count() const { return snapshot()->cnt; }

double GisInterposeV3::InvalidVal() const { return snapshot()->invalidValue; }

}  // namespace gis
