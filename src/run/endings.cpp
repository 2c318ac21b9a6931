/*
 * Maps the name of an ending to the lines its report shows. Each inner brace list is one group of
 * lines, and the caller in night.cpp hands the whole body to WriteReport. Most texts are fixed,
 * while a few take numbers or names from the facts carried by the ending. Nothing is written or
 * changed here.
 */
#include "run/endings.h"

#include <string>

namespace run {

using platform::EndingName;

// The facts go in unchecked, so whoever creates the ending must have filled those that its case
// uses. The switch has no default, which lets a compiler warn when a new EndingName has no case.
platform::ReportBody ReportBodyOf(const platform::Ending& ending) {
  const platform::EndingFacts& f = ending.facts;
  switch (ending.name) {
    case EndingName::kNoSystemPath:
      return {{" Error; Could not find system path!", " Environment variable RA not set."}, {" i.e. SET RA=C:\\RA"}};
    case EndingName::kNoConfig:
      return {{" Error; Could not find system directory!"},
              {" Environment Variable RA set incorectly,", " or could not find CONFIG.RA in RA directory."},
              {" i.e. SET RA=C:\\RA"}};
    case EndingName::kNoUsersFile:
      return {{" Error; USERS.BBS missing!"},
              {" Check Message Base path in CONFIG.RA", " is correct, using RACONFIG, or make",
               " sure you have a USERS.BBS"}};
    // Both figures are plain decimal byte counts: needed 500000 and available 120000 read "at
    // least 500000 bytes" and "Only 120000 bytes free."
    case EndingName::kNoDiskSpace:
      return {{" Error; Not enough Disk Space!"},
              {" Tolvane requires at least " + std::to_string(f.needed) + " bytes",
               " of disk space to work satisfactorily for this",
               " size of USERS.BBS!  Only " + std::to_string(f.available) + " bytes free."}};
    // The advice works because Night::Prepare skips the run guard when override is set. MailShot
    // mode sets it too.
    case EndingName::kRanToday:
      return {{" Error; Trying to run within 24 hours of last operation!"},
              {" Tolvane requires at least 24 hours between", " each run, this safeguards against false ",
               " accountancy and users being debited prematurly"},
              {" Use /O option on command line to overide"}};
    // Night::Prepare sets up notices only for a board number other than 0, so /M0 turns them off
    // as well.
    case EndingName::kBoardNotLocal:
      return {{" Error; Trying to use a Non-Local Message Board!"},
              {" Tolvane is forced to place the warning messages", " in a LOCAL message board, not an Echo or NET",
               " message area."},
              {" Omit the /Mx option to disable this feature"}};
    // Night::Show also tests for this name when it places the report on the screen.
    case EndingName::kNoMessageBase:
      return {{" Error; Could not find RA Message files!"},
              {" An important Message file is missing.", " Please investigate and re-run."}};
    case EndingName::kNoBoardFile:
      return {{" Error; Cannot find file MESSAGES.RA"}, {" Use /O option on command line to overide"}};
    case EndingName::kTemplateTooLong:
      return {{" Error; Supplied Template File Too Long!"},
              {" Tolvane has set a file length limit of 4k to", " these files.  Please make sure that TOLVANEW.TPL",
               " and TOLVANEC.TPL template files, in the TXTFILE", " area do not exceed this maximum length."}};
    // DecideMode looks for missing flags first: /EA,1 /WA,1 /LB,2 ends here, but /EA,1 /WA,1
    // without /L gives the usage screen.
    case EndingName::kFlagDuplication:
      return {{" Error; Flag Assignment Duplication!"},
              {" Please make sure that all flags are", " unique, otherwise random results could", " have arrisen."}};
    // The problem text gets a line of its own, and its leading blank is added here.
    case EndingName::kBaseDamaged:
      return {{" Error; RA Message base is damaged!"},
              {" " + f.problem, " Tolvane appends nothing to a damaged message base.",
               " Please repair it with your message base tools and re-run."}};
    // The 30 seconds are fixed text, unlike the wait in kBaseLocked, which comes from the facts.
    // If that wait changes, this line must change with it.
    case EndingName::kStateFileLocked:
      return {{" Error; Tolvane.dat is locked by another program!"},
              {" Another Tolvane run still holds it after 30 seconds:", " only one may run at a time."}};
    case EndingName::kBaseLocked:
      return {{" Error; RA Message base is locked!"},
              {" Another program kept " + f.file,
               " locked for " + std::to_string(f.seconds) + " seconds, so no more notices could be posted.",
               " Those posted before stay; the next run posts them again.",
               " Please re-run when the message base is free."}};
    case EndingName::kUsersFileMisfit:
      return {{" Error; USERS.BBS does not fit this RA version!"},
              {" CONFIG.RA shows an " + f.generation + " system, but USERS.BBS",
               " is " + std::to_string(f.size) + " bytes, which are not whole " + f.generation + " user",
               " records.  Tolvane has changed nothing in it."},
              {" Make sure CONFIG.RA and USERS.BBS belong to the", " same RA installation and re-run."}};
    // Running again is possible because Night::Swap puts the stamp back when it stops before
    // USERS.BBS is replaced.
    case EndingName::kChangedMeanwhile:
      return {{" Error; USERS.BBS was changed by another program!"},
              {" Records were removed, or it kept changing, while",
               " Tolvane ran: tonight's accounting was not applied.", " Run again when the BBS is quiet."}};
    case EndingName::kNotRootsAlone:
      return {{" Error; Tolvane will not run as root here!"},
              {" Files of this BBS can be changed by a user other", " than root.  Run Tolvane as the BBS's own user."}};
    case EndingName::kGroupNotKept:
      return {{" Error; USERS.BBS cannot keep its group!"},
              {" A new USERS.BBS would belong to another group", " than the old one, so the nodes could lose",
               " access to it.  Nothing was changed."}};
    // These names have no report body. Night::Show and EndEarly choose by the ending's kind and
    // call this function only for kReport; usage, abort and failure have their own output there.
    // They are listed so that the switch stays complete without a default.
    case EndingName::kDone:
    case EndingName::kAbort:
    case EndingName::kUsage:
    case EndingName::kFailure:
    case EndingName::kSignal: break;
  }
  // An empty body, with no groups at all, is the answer for the names above.
  return {};
}

}  // namespace run
