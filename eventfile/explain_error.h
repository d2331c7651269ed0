#ifndef BRIMDAY_EVENTFILE_EXPLAIN_ERROR_H_
#define BRIMDAY_EVENTFILE_EXPLAIN_ERROR_H_

// The one place that words the cause of a failure for a person: the check's
// program, the companion and the event window all say it with ExplainError,
// so the same failure reads the same in each of them.

#include <string>

#include "eventfile/error.h"

namespace brimday {

// The sentence a person reads for e: its own text followed by the cause,
// such as "Cannot open file Events.Dat: Permission denied" or "Cannot create
// file Events.Dat: cannot write in the folder /home/ann (Read-only file
// system)". Two failures read as sentences of their own: a missing file
// ("<path> does not exist", with the folder that is missing when it is not
// the file) and a directory at its name ("<path> is a directory, not an
// event file"). Where the cause is what stands at the file's name (a FIFO,
// a directory put there while the file was open) or the folder it would be
// written in, the file system is asked at once. An error that carries its
// cause (Error::cause, such as dates written with another language's
// separator) reads as its text, ": " and that cause. Any other error that
// concerns no file (a bad date, a field that fails validation) reads as its
// own text.
std::string ExplainError(const Error& e);

// Whether e is the event file missing from a folder that is there: what
// creating the file mends (kind kCannotOpen, errno ENOENT).
bool MissingFromItsFolder(const Error& e);

}  // namespace brimday

#endif  // BRIMDAY_EVENTFILE_EXPLAIN_ERROR_H_
