// The one record that every stage shares (setup.h), and the download site that the build names.

#include "setup/setup.h"

#ifndef LEXORIN_DOWNLOAD_SITE
#error "LEXORIN_DOWNLOAD_SITE must name the download site (a build option)"
#endif

SetupState Setup;

const char DownloadSite[] = LEXORIN_DOWNLOAD_SITE;
