#pragma once
// The home page moved to ui/home; this name stays for existing includes.
#include "ui/home/home_page_widget.h"
