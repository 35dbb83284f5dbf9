#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <chrono>
#include <thread>

#include "TestEnvironment.h"
#include "sane/SanePage.h"
#include "sane/SaneScanner.h"

// Through real libsane, with its virtual devices: "test" (test pictures, a feeder, status codes on
// request) and "pnm" (a PNM file read as the page).
namespace {

std::unique_ptr<Sane::Scanner> opened(const QString& name) {
  std::optional<Sane::Problem> problem;
  std::unique_ptr<Sane::Scanner> scanner = Sane::Scanner::open(name, &problem);
  EXPECT_TRUE(scanner) << (problem ? problem->message.toStdString() : std::string());
  return scanner;
}

// Small grey pages unless a test asks for more: the test device's reader then never waits on a
// full pipe when a page fails or is stopped.
Sane::Settings withOptions(std::vector<std::pair<QString, QString>> options) {
  Sane::Settings settings;
  settings.options = std::move(options);
  settings.preferredResolution = 50;
  settings.prefersColour = false;
  return settings;
}

const auto kNeverStop = [] { return false; };

// A page with colour in every corner, as the file the pnm device reads.
QString pageFile(QImage* page) {
  *page = QImage(120, 80, QImage::Format_RGB888);
  for (int y = 0; y < page->height(); ++y)
    for (int x = 0; x < page->width(); ++x) page->setPixel(x, y, qRgb(x * 2, y * 3, 255 - x - y));
  const QString path = TestEnvironment::freshFolder() + QStringLiteral("/page.ppm");
  EXPECT_TRUE(page->save(path, "PPM"));
  return path;
}

// The page in grey, as the pnm device makes it: the mean of the three colours.
QImage grey(const QImage& page) {
  QImage out(page.size(), QImage::Format_Grayscale8);
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const QRgb c = page.pixel(x, y);
      const int mean = (qRed(c) + qGreen(c) + qBlue(c)) / 3;
      out.setPixel(x, y, qRgb(mean, mean, mean));
    }
  return out;
}

TEST(SaneScannerTest, FindsTheVirtualDevices) {
  const Sane::Listing listing = Sane::devices();
  EXPECT_TRUE(listing.problem.isEmpty());
  QStringList names;
  for (const Sane::Device& device : listing.devices) names.append(device.name);
  EXPECT_TRUE(names.contains(QStringLiteral("test:0")) && names.contains(QStringLiteral("pnm:0")))
      << names.join(u' ').toStdString();
}

// However the device sends the page (one colour frame, three frames of one colour each, lines
// not known in advance, grey), it comes out as the page.
TEST(SaneScannerTest, ReadsThePageInEveryFormTheDeviceSendsIt) {
  QImage page;
  const QString file = pageFile(&page);
  const struct {
    const char* option;
    bool grey;
  } forms[] = {{"three-pass", false}, {"hand-scanner", false}, {"grayify", true}, {nullptr, false}};
  for (const auto& form : forms) {
    const std::unique_ptr<Sane::Scanner> scanner = opened(QStringLiteral("pnm:0"));
    ASSERT_TRUE(scanner);
    // The device keeps its options from one opening to the next: each form sets them all.
    std::vector<std::pair<QString, QString>> options{{QStringLiteral("filename"), file}};
    for (const auto& other : forms)
      if (other.option)
        options.emplace_back(QString::fromLatin1(other.option),
                             QLatin1String(other.option == form.option ? "yes" : "no"));
    ASSERT_FALSE(scanner->apply(withOptions(options)));
    const Sane::Scanner::Page read = scanner->readPage(kNeverStop);
    ASSERT_FALSE(read.problem) << form.option << ": " << read.problem->message.toStdString();
    const QImage expected = form.grey ? grey(page) : page;
    ASSERT_EQ(read.image.size(), expected.size()) << form.option;
    int different = 0;
    for (int y = 0; y < expected.height(); ++y)
      for (int x = 0; x < expected.width(); ++x) {
        const QRgb want = expected.pixel(x, y), got = read.image.pixel(x, y);
        different += std::abs(qRed(want) - qRed(got)) + std::abs(qGreen(want) - qGreen(got)) +
                         std::abs(qBlue(want) - qBlue(got)) >
                     6;
      }
    EXPECT_EQ(different, 0) << (form.option ? form.option : "plain");
  }
}

// Frames that do not make a page (a lone red frame, two of one colour) are refused, not read past
// their end or left with a colour missing.
TEST(SanePageTest, FramesMakeAPageOnlyInTheFormsSaneHas) {
  const auto frame = [](SANE_Frame format, bool last) {
    SANE_Parameters p{format, last ? SANE_TRUE : SANE_FALSE, 4, 4, 2, 8};
    p.bytes_per_line = format == SANE_FRAME_RGB ? 12 : 4;
    return Sane::PageReader::Frame{p, QByteArray(p.bytes_per_line * p.lines, '\x80')};
  };
  const struct {
    const char* name;
    std::vector<Sane::PageReader::Frame> frames;
    bool page;
  } cases[] = {
      {"grey", {frame(SANE_FRAME_GRAY, true)}, true},
      {"colour", {frame(SANE_FRAME_RGB, true)}, true},
      {"red, green, blue",
       {frame(SANE_FRAME_GREEN, false), frame(SANE_FRAME_BLUE, false), frame(SANE_FRAME_RED, true)},
       true},
      {"red alone", {frame(SANE_FRAME_RED, true)}, false},
      {"red twice", {frame(SANE_FRAME_RED, false), frame(SANE_FRAME_RED, false), frame(SANE_FRAME_BLUE, true)}, false},
  };
  for (const auto& c : cases) {
    QString problem;
    const QImage image = Sane::PageReader::imageOf(c.frames, &problem);
    EXPECT_EQ(!image.isNull(), c.page) << c.name;
    EXPECT_EQ(problem.isEmpty(), c.page) << c.name;
    if (c.page) {
      EXPECT_EQ(image.pixel(3, 1), qRgb(128, 128, 128)) << c.name;
    }
  }
}

// What the device reports while reading reaches the user as what to do about it.
TEST(SaneScannerTest, SaysWhatWentWrongInWordsOfItsOwn) {
  const struct {
    const char* status;
    Sane::Trouble trouble;
    const char* says;
  } cases[] = {
      {"SANE_STATUS_JAMMED", Sane::Trouble::jammed, "jammed"},
      {"SANE_STATUS_NO_DOCS", Sane::Trouble::noDocuments, "no paper in the feeder"},
      {"SANE_STATUS_COVER_OPEN", Sane::Trouble::coverOpen, "cover of test:0 is open"},
      {"SANE_STATUS_DEVICE_BUSY", Sane::Trouble::busy, "another program is using it"},
      {"SANE_STATUS_IO_ERROR", Sane::Trouble::ioError, "input/output error"},
      {"SANE_STATUS_ACCESS_DENIED", Sane::Trouble::accessDenied, "denied access"},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<Sane::Scanner> scanner = opened(QStringLiteral("test:0"));
    ASSERT_TRUE(scanner);
    ASSERT_FALSE(scanner->apply(withOptions({{QStringLiteral("read-return-value"), QString::fromLatin1(c.status)}})));
    const Sane::Scanner::Page read = scanner->readPage(kNeverStop);
    ASSERT_TRUE(read.problem) << c.status;
    EXPECT_EQ(read.problem->trouble, c.trouble) << c.status;
    EXPECT_TRUE(read.problem->message.contains(QLatin1String(c.says))) << read.problem->message.toStdString();
    EXPECT_TRUE(read.image.isNull());
    // The device keeps its options from one opening to the next.
    ASSERT_FALSE(scanner->apply(withOptions({{QStringLiteral("read-return-value"), QStringLiteral("Default")}})));
  }
  std::optional<Sane::Problem> problem;
  EXPECT_FALSE(Sane::Scanner::open(QStringLiteral("test:99"), &problem));
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->trouble, Sane::Trouble::gone);
}

// Each refusal names what the device does take.
TEST(SaneScannerTest, RefusesSettingsTheDeviceDoesNotTakeAndNamesThoseItDoes) {
  const std::unique_ptr<Sane::Scanner> scanner = opened(QStringLiteral("test:0"));
  ASSERT_TRUE(scanner);
  Sane::Settings source;
  source.source = QStringLiteral("Sideways");
  Sane::Settings resolution;
  resolution.resolution = 5000;
  const struct {
    Sane::Settings settings;
    const char* says;
  } cases[] = {
      {withOptions({{QStringLiteral("no-such-option"), QStringLiteral("1")}}), "Its options are: mode, depth"},
      {withOptions({{QStringLiteral("mode"), QStringLiteral("Purple")}}), "it takes Gray, Color"},
      {withOptions({{QStringLiteral("depth"), QStringLiteral("12")}}), "it takes one of 1, 8, 16"},
      {withOptions({{QStringLiteral("hand-scanner"), QStringLiteral("maybe")}}), "it takes yes or no"},
      {source, "it takes ADF or Flatbed, or its own names: Flatbed, Automatic Document Feeder"},
      {resolution, "it takes a number from 1 to 1200"},
  };
  for (const auto& c : cases) {
    const std::optional<Sane::Problem> refused = scanner->apply(c.settings);
    ASSERT_TRUE(refused) << c.says;
    EXPECT_EQ(refused->trouble, Sane::Trouble::badSetting);
    EXPECT_TRUE(refused->message.contains(QLatin1String(c.says))) << refused->message.toStdString();
  }
  Sane::Settings feeder;
  feeder.source = QStringLiteral("adf");
  EXPECT_FALSE(scanner->apply(feeder));
  EXPECT_TRUE(scanner->readsFromFeeder());
}

// A feeder gives its pages until it is empty.
TEST(SaneScannerTest, ReadsAFeederUntilItIsEmpty) {
  const std::unique_ptr<Sane::Scanner> scanner = opened(QStringLiteral("test:0"));
  ASSERT_TRUE(scanner);
  Sane::Settings settings = withOptions({{QStringLiteral("test-picture"), QStringLiteral("Grid")}});
  settings.source = QStringLiteral("ADF");
  settings.resolution = 50;
  ASSERT_FALSE(scanner->apply(settings));
  int pages = 0;
  for (;;) {
    const Sane::Scanner::Page read = scanner->readPage(kNeverStop);
    if (read.problem) {
      EXPECT_EQ(read.problem->trouble, Sane::Trouble::noDocuments) << read.problem->message.toStdString();
      break;
    }
    EXPECT_EQ(read.image.size(), QSize(157, 196));  // 80 × 100 mm at 50 dpi
    ASSERT_LT(++pages, 20);
  }
  EXPECT_EQ(pages, 10);  // the test device's feeder holds ten sheets
}

// Stopping in the middle of a page ends the read at once: the page is dropped, the device free.
TEST(SaneScannerTest, StopsInTheMiddleOfAPage) {
  const std::unique_ptr<Sane::Scanner> scanner = opened(QStringLiteral("test:0"));
  ASSERT_TRUE(scanner);
  // A page of many small blocks, each sent slowly: reading it whole takes seconds.
  Sane::Settings slow = withOptions({{QStringLiteral("read-limit"), QStringLiteral("yes")},
                                     {QStringLiteral("read-limit-size"), QStringLiteral("16384")},
                                     {QStringLiteral("read-delay"), QStringLiteral("yes")},
                                     {QStringLiteral("read-delay-duration"), QStringLiteral("100000")}});
  slow.preferredResolution = 300;
  ASSERT_FALSE(scanner->apply(slow));
  for (const bool fromAnotherThread : {true, false}) {
    std::atomic<bool> stop = false;
    std::jthread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (fromAnotherThread) scanner->cancel();
      stop = true;
    });
    const Sane::Scanner::Page read =
        scanner->readPage([&stop, fromAnotherThread] { return !fromAnotherThread && stop.load(); });
    ASSERT_TRUE(read.problem);
    EXPECT_EQ(read.problem->trouble, Sane::Trouble::cancelled) << read.problem->message.toStdString();
  }
  // The device reads again after it.
  ASSERT_FALSE(scanner->apply(withOptions({{QStringLiteral("read-delay"), QStringLiteral("no")}})));
  EXPECT_FALSE(scanner->readPage(kNeverStop).problem);
}

}  // namespace
