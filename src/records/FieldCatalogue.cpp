/*
 * Turns a card's digitized attributes into one block of text plus a start and size for each field
 * type.
 */
#include "records/FieldCatalogue.h"

#include "records/PelluxFileObject.h"

namespace FieldCatalogue {

void Fields::read(const Record& record) {
  texts_.resize(0);  // both keep their room for the next card
  ends_.clear();
  places_.fill({});
  record.appendTextsIn(PelluxFileObject::key_localDigitizedAttributes(), texts_, ends_);
  empty_ = ends_.empty();
  qsizetype start = 0;
  for (const CompactValues::TextEnd& end : ends_) {
    // Keys of no field are skipped, but start still passes their text: ends 3 and 5 give {0, 3}
    // and {3, 2}.
    if (const int type = typeOf(CompactValues::Keys::text(end.key))) places_[size_t(type)] = {start, end.end - start};
    start = end.end;
  }
}

}  // namespace FieldCatalogue
