#pragma once
// The folder browser's three lists: mounted volumes, the folder chain, and the files of a folder
// that match a pattern.

#include "toolkit/DirListBox.h"
#include "toolkit/DriveListBox.h"
#include "toolkit/FileListBox.h"
#include "toolkit/FileNames.h"
#include "toolkit/MountTable.h"
