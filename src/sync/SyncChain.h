#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "errors/PelluxError.h"
#include "records/Record.h"

// The steps a chain of service work is made of.
enum class ChainStep {
  CheckAccount,         // checks the account with the service
  AllCards,             // the output is every card of the list (on the main thread)
  SelectedCards,        // the output is the window's selected cards (on the main thread)
  Upload,               // uploads the input cards
  FileList,             // lists the service's files, with the step's status filter
  Download,             // downloads the input cards' fields
  ExportToAddressBook,  // exports the input cards into the address book (on the main thread)
  Delete                // deletes the input cards' files from the service
};

// How a step behaves.
enum ChainFlag : quint32 {
  ChainStopOnError = 0x100,          // an error handed on with the last result stops the chain here
  ChainSkipIfNoCards = 0x400,        // skipped when no card is left after filtering and locking
  ChainKeepNoTargetError = 0x4000,   // "No item for command." from the lock step is kept
  ChainSkipOnNoTargetError = 0x8000  // ... and, with the above, the step is skipped
};

// Which of the input cards a step takes, by their status flags: all of onAll and one of onOne
// set, all of offAll and one of offOne clear (0: no condition).
struct StatusFilter {
  quint32 onAll = 0, onOne = 0, offAll = 0, offOne = 0;
};

// One step of a chain: what to do, on which earlier output, narrowed by the cards' status flags.
struct ChainJob {
  ChainStep step;
  quint32 flags = 0;
  int input = -1;  // the entry of the chain's results that is the input; -1: the last result
  StatusFilter cards = {};
  std::optional<QString> listStatus = {};  // FileList: the status filter; none lists what changed
};

// A chain's state, kept beside the worker that runs it: the steps still to run (taken from the front), one
// result per step taken (the output of the step before it; none when there was none), the errors
// collected, and the login information every operation of the chain uses.
struct SyncChain {
  QList<ChainJob> jobs;
  QList<std::optional<RecordList>> results;
  QList<PelluxError> errors;
  std::optional<QVariantMap> account;
  // A file list's new watermark (account entries, for the mail address), held until its cards
  // are stored.
  std::optional<QVariantMap> pendingWatermark;
  QString pendingWatermarkMail;

  // Appends the step; gives the index of the result entry that will hold its output.
  int add(const ChainJob& job) {
    jobs.append(job);
    return int(jobs.size());
  }
};
