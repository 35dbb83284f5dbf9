/*
 * Keeps a path that starts with the root and puts anything else under it by file name: with root
 * /a, both x.jpg and /b/x.jpg become /a/x.jpg.
 */
#include "records/ImageLocalFilePathTransformer.h"

#include <QFileInfo>

QString ImageLocalFilePathTransformer::transformedValue(const QString& stored) const {
  if (stored.startsWith(root_)) return stored;
  const QString name = stored.startsWith(u'/') ? QFileInfo(stored).fileName() : stored;
  return root_ + u'/' + name;
}
