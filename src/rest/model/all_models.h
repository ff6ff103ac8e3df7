#pragma once
// Every REST value type and enumeration.
#include "rest/model/dataset_read.h"
#include "rest/model/dataset_search.h"
#include "rest/model/dataset_write.h"
#include "rest/model/file_upload.h"
#include "rest/model/file_version.h"
#include "rest/model/schema_v2.h"
#include "rest/model/schema_v3.h"
#include "rest/model/scope_v2.h"
#include "rest/model/scope_v3.h"
#include "rest/model/storage.h"
#include "rest/model/user.h"
#include "rest/model/user_group.h"
