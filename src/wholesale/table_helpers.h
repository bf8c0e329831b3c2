// The shared table helpers in one include: NET_USE, REC_LOCK, ADD_REC (locks.h), TWORZ
// (create_table.h), STR2, FILE_X, USUN_SPACJE (file_names.h).
#pragma once

#include "wholesale/create_table.h"
#include "wholesale/file_names.h"
#include "wholesale/locks.h"
