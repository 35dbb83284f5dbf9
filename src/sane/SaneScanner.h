#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Scanners other than the TS860, through SANE (libsane): flatbeds, document feeders, network
// multifunction printers. SANE is started once per process, at the first call, and ended when the
// process ends. Every call may block for seconds (network backends, a page being read): make them
// off the main thread. The calls are serialised among threads, except cancel(), which may come
// from any thread while a page is being read.
namespace Sane {

struct Device {
  QString name;  // SANE's name for it, as "test:0" or "epson2:libusb:001:004"
  QString vendor;
  QString model;
  QString type;  // as "flatbed scanner", "sheetfed scanner", "virtual device"
};

// What went wrong, sorted by what the user can do about it.
enum class Trouble {
  noDocuments,   // the feeder is empty
  jammed,        // paper jammed in the feeder
  coverOpen,     // the cover is open
  busy,          // another program holds the device
  ioError,       // reading the device failed
  gone,          // the device is not there (any more)
  accessDenied,  // the system does not let this user use it
  badSetting,    // an option or value the device does not take
  cancelled,     // the user stopped it
  tooLarge,      // a page larger than any card page could be
  other,
};

struct Problem {
  Trouble trouble = Trouble::other;
  QString message;  // in words, naming the device
};

// The devices SANE finds, and why the search failed when it did (empty when it did not).
struct Listing {
  std::vector<Device> devices;
  QString problem;
};
Listing devices();
// Ends SANE's session where one was started: a program calls it once it is done with scanners,
// before it exits, since some backends keep state of their own that is gone by the time the
// process's last destructors run.
void endSession();

// What to set on the device before scanning. Each given setting must be one the device takes, or
// the scan does not start. The preferences are applied as closely as the device allows.
struct Settings {
  std::optional<QString> source;                     // "ADF" or "Flatbed", or one of the device's own names for them
  std::optional<int> resolution;                     // in dpi
  std::optional<bool> colour;                        // colour (true) or grey (false)
  std::vector<std::pair<QString, QString>> options;  // any option by its SANE name, with its value
  int preferredResolution = 300;                     // when no resolution is given: the nearest the device offers
  bool prefersColour = true;                         // when colour is not given, where the device has a colour mode
};

// One open device. Opened by open(), closed with the object.
class Scanner {
 public:
  static std::unique_ptr<Scanner> open(const QString& name, std::optional<Problem>* problem);
  ~Scanner();
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  const QString& name() const { return name_; }
  std::optional<Problem> apply(const Settings& settings);
  // Whether pages come from a document feeder (so that scanning goes on until it is empty).
  bool readsFromFeeder();
  // What the device's paper sensor says, where it has one.
  std::optional<bool> paperLoaded();

  struct Page {
    QImage image;  // null when the page could not be read
    std::optional<Problem> problem;
  };
  // Reads the next page. Between blocks it stops once stopRequested() holds, cancelling the page.
  Page readPage(const std::function<bool()>& stopRequested);
  // From any thread: asks the device to stop the page under way.
  void cancel();

 private:
  struct Handle;
  Scanner(QString name, std::unique_ptr<Handle> handle);
  QString name_;
  std::unique_ptr<Handle> handle_;
};

}  // namespace Sane
