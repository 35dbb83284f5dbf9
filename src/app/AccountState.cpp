#include "app/AccountState.h"

#include "app/Collaborators.h"

namespace {

// Whether the text changed (an empty text and none count apart: the password's "none" means not
// known yet).
bool replaced(QString& field, const QString& value) {
  if (field == value && field.isNull() == value.isNull()) return false;
  field = value;
  return true;
}

}  // namespace

void AccountState::setPelluxUser(const QString& user) {
  if (replaced(user_, user) && listener_) listener_->pelluxUserChanged(user);
}

void AccountState::setPelluxPass(const QString& password) {
  if (replaced(password_, password) && listener_) listener_->pelluxPassChanged();
}
