/*
 * Checks the resolution and the calibration data before they reach the scan parameter record.
 */
#include "ts860/TS860ScanParamWrapper.h"

#include <cstdio>

#include "ts860/ts860_calibrate.h"
#include "ts860/ts860_log.h"

void TS860ScanParamWrapper::setDpi(int32_t dpi) {
  param_->dpi = dpi == 200 || dpi == 300 || dpi == 400 || dpi == 600 ? dpi : 0;
}

void TS860ScanParamWrapper::setCalibrationData(const QByteArray& data) {
  // Compares addresses, not contents: the same shared buffer needs no work.
  if (data.constData() == calibrationData_.constData() && data.size() == calibrationData_.size()) return;
  QByteArray kept = data;
  if (!data.isNull() && data.size() != qsizetype(TS860_CALIBRATION_DATA_SIZE)) {
    ts860_log("Calibration data size: %lu != %d.\n", static_cast<unsigned long>(data.size()),
              int(TS860_CALIBRATION_DATA_SIZE));
    kept = QByteArray();
  }
  calibrationData_ = kept;
  // Points into the member's bytes, so it must be set after each change of them.
  param_->calibrationData =
      calibrationData_.isNull() ? nullptr : reinterpret_cast<const uint8_t*>(calibrationData_.constData());
}
