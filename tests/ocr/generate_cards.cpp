// Writes generated cards for trying the recognizer by hand and for the committed sample:
// card-<seed>.jpg with card-<seed>.json holding what is printed on it.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "CardGenerator.h"

int main(int argc, char** argv) {
  // Has to come before the application object, which picks its platform plugin when constructed.
  // With the offscreen plugin the cards can be drawn on a machine without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() < 3) {
    std::fputs("Usage: generate_cards FOLDER COUNT [FIRST-SEED]\n", stderr);
    return 2;
  }
  const QString folder = arguments[1];
  const int count = arguments[2].toInt();
  const quint32 first = arguments.size() > 3 ? arguments[3].toUInt() : 1;
  QDir().mkpath(folder);
  // A first seed of 5 and a count of 3 give the seeds 5, 6 and 7, the first named card-0005. A
  // count that is not a number reads as 0 and writes no cards.
  for (quint32 seed = first; seed < first + quint32(count); ++seed) {
    const GeneratedCard card = generateCard(seed);
    const QString base = folder + QStringLiteral("/card-%1").arg(seed, 4, 10, QLatin1Char('0'));
    QFile image(base + QStringLiteral(".jpg")), truth(base + QStringLiteral(".json"));
    QJsonObject fields;
    // JSON object keys are strings, so field number 10 is stored as "10".
    for (auto it = card.truth.cbegin(); it != card.truth.cend(); ++it)
      fields.insert(QString::number(it.key()), it.value());
    const QJsonObject answer{{QStringLiteral("fields"), fields},
                             {QStringLiteral("rotation"), card.rotation},
                             {QStringLiteral("layout"), card.layout}};
    // Evaluated left to right, so the truth file is opened only once the image is written.
    // QFile::write gives -1 on failure.
    if (!image.open(QIODevice::WriteOnly) || image.write(jpegBytes(card.image)) < 0 ||
        !truth.open(QIODevice::WriteOnly) || truth.write(QJsonDocument(answer).toJson()) < 0) {
      std::fprintf(stderr, "generate_cards: cannot write %s\n", qPrintable(base));
      return 1;
    }
  }
  return 0;
}
