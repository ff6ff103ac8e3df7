#pragma once
// Registration of the REST handlers, one function per group of operations.
#include "devserver/api_support.h"

namespace sondrix::devserver {

void registerDatasetRoutes(Router& router);  // datasets and file versions
void registerScopeRoutes(Router& router);    // the older and the newer scope interface
void registerUserRoutes(Router& router);     // schemas, users, user groups
void registerAccountRoutes(Router& router);  // token issue, me, API tokens, storage, logs, bug reports

// The DatasetRead body with signed download links for its secured files.
Json datasetJson(RouteCall& call, const Dataset& dataset);
Json fileJson(DevServer& server, const FileVersion& file);

}  // namespace sondrix::devserver
