/*
 * Checks the path from scan parameters to a finished bitmap, along with the tables and parameter
 * rules behind it. The scan tests let the backend fill each line with its own number, so a pixel
 * in the bitmap tells which line it came from. The table and parameter tests call the pure
 * functions directly and need no device. The last test covers the wrapper that stores checked
 * values in the parameter structure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "StatusScriptBackend.h"
#include "ts860/ts860_proto.h"
#include "ts860/ts860_scan.h"
#include "ts860/ts860_usb.h"

namespace {

// Assembles a little-endian value byte by byte, so it also works at unaligned offsets such as 2 or
// 10. The casts come before the shifts so that a high top byte is not shifted into a sign bit.
uint32_t field(const uint8_t* bitmap, int at) {
  return uint32_t(bitmap[at]) | uint32_t(bitmap[at + 1]) << 8 | uint32_t(bitmap[at + 2]) << 16 |
         uint32_t(bitmap[at + 3]) << 24;
}

class ScanTest : public testing::Test {
 protected:
  // The structure has no initialiser of its own, so it is filled here before a test changes single
  // fields.
  ScanTest() { ts860_initparam(nullptr, &param); }
  ~ScanTest() override { ts860_usb_final(context); }

  size_t count(const std::string& line) const {
    return size_t(std::count(device->requests.begin(), device->requests.end(), line));
  }
  size_t countPrefix(const std::string& prefix) const {
    // rfind with position 0 can only match at the start, which makes it a prefix test.
    return size_t(std::count_if(device->requests.begin(), device->requests.end(),
                                [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
  }

  ts860_param param;
  StatusScriptBackend* device = new StatusScriptBackend;
  ts860_context* context = ts860_context_with_backend(std::unique_ptr<Ts860Backend>(device));
  uint8_t* bitmap = nullptr;
  uint32_t size = 0;
};

TEST_F(ScanTest, TheDefaultScan) {
  // Must equal the row width of the scan, or the line numbers would not line up with the bitmap's
  // rows.
  device->lineWidth = 868;
  ASSERT_EQ(ts860_scan(context, &param, &bitmap, &size), 0);
  // 868 * 1480 pixels plus 1078 bytes ahead of them: 54 of headers and 256 palette entries of 4
  // bytes.
  EXPECT_EQ(size, 1285718u);
  EXPECT_EQ(count("ctrl 40 04 0083 0000 6 820083008465"), 1u);
  EXPECT_EQ(count("ctrl 40 04 0083 0000 6 85008605877b"), 1u);
  // The value bytes 05 and c8 form 0x05C8, the 1480 lines.
  EXPECT_EQ(count("ctrl 40 04 0083 0000 6 2500260527c8"), 1u);
  EXPECT_EQ(count("ctrl 40 04 0083 0000 6 280029002a6c"), 1u);
  EXPECT_EQ(count("ctrl 40 04 0083 0000 4 2c012d90"), 1u);
  EXPECT_EQ(countPrefix("ctrl 40 04 0082 0000 8 00000010"), 37u);
  // Each read holds 40 lines of 868 bytes, and 37 * 40 is 1480.
  EXPECT_EQ(count("bulk-in 34720"), 37u);
  EXPECT_EQ(count("ctrl c0 04 018e 0222 5 in"), 1u);

  const struct {
    int at;
    uint32_t value;
  } header[] = {{2, 1285718}, {10, 1078}, {14, 40}, {18, 868}, {22, 1480}, {34, 868 * 1480}, {38, 15750}, {42, 15750}};
  EXPECT_EQ(bitmap[0], 'B');
  EXPECT_EQ(bitmap[1], 'M');
  for (const auto& [at, value] : header) EXPECT_EQ(field(bitmap, at), value) << at;
  EXPECT_EQ(bitmap[26], 1);
  EXPECT_EQ(bitmap[28], 8);
  // Palette entry 200 is the grey C8 C8 C8 with a zero fourth byte.
  EXPECT_EQ(field(bitmap, 54 + 4 * 200), 0x00C8C8C8u);
  // Rows are bottom-up: the last line read is the first row stored.
  EXPECT_EQ(bitmap[1078], uint8_t(1479 & 0xFF));
  EXPECT_EQ(bitmap[1078 + 1479 * 868], 0);
  // The caller owns the bitmap after a successful scan and gives it back together with its size.
  ts860_freebmp(context, bitmap, size);
}

// Three lines are read and dropped on top of the 1110 kept. That makes 27 reads of 40 lines and a
// last one of 33, which is 33 * 652 = 21516 bytes.
TEST_F(ScanTest, DroppedLinesAndTheLastShortChunk) {
  param.dpi = 300;
  param.yoffset = 3;
  device->lineWidth = 652;
  ASSERT_EQ(ts860_scan(context, &param, &bitmap, &size), 0);
  EXPECT_EQ(field(bitmap, 22), 1110u);
  EXPECT_EQ(countPrefix("bulk-in "), 28u);
  EXPECT_EQ(device->requests.back(), "bulk-in 21516");          // 33 lines
  EXPECT_EQ(count("ctrl 40 04 0083 0000 6 250026042759"), 1u);  // 1113 lines in all
  // The top row is the fourth line read; the bottom row the last.
  EXPECT_EQ(bitmap[1078 + 1109 * 652], 3);
  EXPECT_EQ(bitmap[1078], uint8_t(1112 & 0xFF));
  EXPECT_EQ(field(bitmap, 38), 11812u);
  ts860_freebmp(context, bitmap, size);
}

TEST_F(ScanTest, FailuresHandOutNothing) {
  param.dpi = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ts860_scan(context, &param, &bitmap, &size), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ts860_scan:1: dpi is zero.\n");
  // The resolution is checked before the first request, so the device is left untouched.
  EXPECT_TRUE(device->requests.empty());

  ts860_initparam(nullptr, &param);
  device->lineWidth = 868;
  // The transfer itself still reports success; the scan fails only because 34716 bytes arrived
  // instead of 34720.
  device->shortBy = 4;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ts860_scan(context, &param, &bitmap, &size), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("ts860_readbulk read only 34716 bytes for 34720 bytes."),
            std::string::npos);
  EXPECT_EQ(bitmap, nullptr);

  device->shortBy = 0;
  device->marker = 0x12;
  testing::internal::CaptureStderr();
  // The -2 of a wrong status marker reaches the caller unchanged.
  EXPECT_EQ(ts860_scan(context, &param, &bitmap, &size), -2);
  testing::internal::GetCapturedStderr();
}

// In the first case the shadow is subtracted without stretching: 199 gives 149, then 200 jumps to
// 255. In the second, 255 * (128 / 255)^2.2 is about 55.98 and is rounded to 56.
TEST(Ts860TablesTest, ToneTables) {
  struct Case {
    uint8_t highlight, shadow;
    double gamma;
    std::vector<std::pair<int, int>> values;  // (i, t(i))
  } cases[] = {
      {200, 50, 1.0, {{0, 0}, {50, 0}, {51, 1}, {120, 70}, {199, 149}, {200, 255}, {255, 255}}},
      {255, 0, 2.2, {{0, 0}, {128, 56}, {254, 253}, {255, 255}}},
  };
  for (const Case& c : cases) {
    uint8_t table[TS860_TONE_TABLE_SIZE];
    ts860_tone_table(c.highlight, c.shadow, c.gamma, table);
    for (const auto& [i, t] : c.values) {
      // An entry is a little-endian word with the tone in its high byte. The low byte is zero
      // except in entry 255, which becomes 0xFFFF.
      EXPECT_EQ(table[2 * i + 1], t) << i;
      EXPECT_EQ(table[2 * i], i == 255 ? 0xFF : 0) << i;
    }
  }
}

TEST(Ts860TablesTest, DefaultShadingAndResolutions) {
  uint8_t table[TS860_SHADING_TABLE_SIZE];
  ts860_default_shading_table(50, table);
  // Same layout as the calibration data: 8 leading bytes, then the dark level in the low half and
  // the factor in the high half.
  auto entry = [&](int i) { return field(table, 8 + 4 * i); };
  EXPECT_EQ(field(table, 0), 0xFFFFFFFFu);
  EXPECT_EQ(entry(18), 0xFFFF0000u);
  EXPECT_EQ(entry(19), 0x80001500u);
  EXPECT_EQ(entry(1367), 0x80001500u);
  EXPECT_EQ(entry(1368), 0xFFFF0000u);
  ts860_default_shading_table(200, table);
  // Raising the first argument from 50 to 200 moves the first usable column from 19 to 64.
  EXPECT_EQ(entry(63), 0xFFFF0000u);
  EXPECT_EQ(entry(64), 0x80001500u);

  const std::pair<int32_t, uint32_t> metres[] = {{200, 7875}, {300, 11812}, {400, 15750}, {600, 23625}};
  // The values fit 39.375 per dpi, cut to an integer: 300 gives 11812.5 and so 11812.
  for (const auto& [dpi, ppm] : metres) EXPECT_EQ(ts860_pixels_per_metre(dpi), ppm);
}

TEST(Ts860ParamTest, TheParameterRules) {
  ts860_param param;
  ts860_initparam(nullptr, &param);
  const std::pair<int32_t, uint32_t> widths[] = {{400, 868}, {300, 652}, {200, 436}, {600, 1304}};
  for (const auto& [dpi, width] : widths) {
    param.dpi = dpi;
    // Widths scale with the resolution and go up to a multiple of 4, the row alignment a BMP
    // needs: 868 * 300 / 400 is 651 and becomes 652.
    EXPECT_EQ(ts860_effective(param).width, width) << dpi;
  }
  // The loop above leaves 600 behind, so the resolution is set back first.
  param.dpi = 400;
  EXPECT_EQ(ts860_effective(param).lines, 1480u);
  param.dpi = 500;
  EXPECT_EQ(ts860_effective(param).tableDpi, 400);
  for (float gamma : {0.05f, 11.0f}) {
    param.gamma = gamma;
    // A gamma out of range is replaced by 1.0, not clamped to the nearest limit.
    EXPECT_EQ(ts860_effective(param).gamma, 1.0);
  }
  param.highlight = 10;
  param.shadow = 100;
  // A highlight below the shadow resets both to the full range; neither given value survives.
  EXPECT_EQ(ts860_effective(param).highlight, 255);
  EXPECT_EQ(ts860_effective(param).shadow, 0);
  param.xoffset = 0;
  param.yoffset = -4;
  EXPECT_EQ(ts860_effective(param).xoffset, 101);
  EXPECT_EQ(ts860_effective(param).yoffset, 0);
}

}  // namespace

#include "ts860/TS860ScanParamWrapper.h"

namespace {

TEST(TS860ScanParamWrapperTest, ResolutionAndCalibrationDataRules) {
  ts860_param param;
  ts860_initparam(nullptr, &param);
  TS860ScanParamWrapper wrapper(&param);
  const std::pair<int32_t, int32_t> resolutions[] = {{500, 0}, {600, 600}, {200, 200}, {-1, 0}};
  for (const auto& [given, stored] : resolutions) {
    wrapper.setDpi(given);
    // An unsupported resolution is stored as 0, which a scan refuses, and does not leave the
    // previous value in place.
    EXPECT_EQ(param.dpi, stored) << given;
  }
  const QByteArray calibration(6152, '\x11');
  wrapper.setCalibrationData(calibration);
  ASSERT_NE(param.calibrationData, nullptr);
  EXPECT_EQ(param.calibrationData[6151], 0x11);
  testing::internal::CaptureStderr();
  wrapper.setCalibrationData(QByteArray(6151, '\x22'));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Calibration data size: 6151 != 6152.\n");
  // Data of the wrong size also clears what was set before, so old calibration data is not used by
  // mistake.
  EXPECT_EQ(param.calibrationData, nullptr);
  EXPECT_TRUE(wrapper.calibrationData().isNull());
}

}  // namespace
