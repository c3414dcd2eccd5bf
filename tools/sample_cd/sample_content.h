// The fixed list of archives and files that make up the sample CD.
#pragma once

#include "cd_writer.h"

namespace sample_cd {

CdLayout MakeSampleLayout();

}  // namespace sample_cd
