#pragma once

#include "records/RecordStore.h"

// Makes the store on disk hold exactly these cards, as an earlier session would have left them
// (a store saves only after its first load).
inline bool storeCards(RecordStore& store, RecordList cards) {
  RecordList before;
  store.loadRecords(before);
  return store.saveRecords(cards);
}
