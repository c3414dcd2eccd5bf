// The fixed list of archives and files that make up the sample CD.
#pragma once

#include "sample_cd/cd_writer.h"

namespace sample_cd {

CdLayout MakeSampleLayout();

}  // namespace sample_cd
