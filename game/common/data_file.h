// Data files the programs ship (languages, models, pictures, sounds, fonts)
// opened for reading: only a regular file, opened without blocking, so a
// pipe or a device in a file's place never holds a program up; and, when a
// loader could not use a file, why, in words for the person who must mend it.
#pragma once
#include <cstddef>
#include <cstdio>

enum DataFileState {
    DATA_FILE_OK = 0,      // a regular file that opens for reading
    DATA_FILE_MISSING,     // nothing at the path
    DATA_FILE_NOT_REGULAR, // a folder, a pipe or a device
    DATA_FILE_UNREADABLE,  // it cannot be opened (no permission ...)
};

// Opens path for reading bytes (as fopen "rb") when it is a regular file;
// null otherwise (errno EINVAL for one that is not a regular file).
FILE *data_open(const char *path);
// What opening path finds now: a DataFileState; *sys_errno (may be null)
// gets the system's reason for DATA_FILE_UNREADABLE.
int data_file_state(const char *path, int *sys_errno);
// Why a loader could not use path, in the loaded language (English without
// one), for a sentence "... cannot be used: <this>.": the file was not
// found, is not a regular file, cannot be read (the system's reason), or,
// when it opens, its contents were refused (empty, cut short or damaged).
// Returns out.
char *data_problem_text(const char *path, char *out, size_t size);
