#pragma once
#include "text/types.h"

namespace lanhe {

// The folder for temporary files: $TMPDIR when set, else /tmp; always ends with "/". On
// Windows the system's (GetTempPathW), ending with "\". The name is in the system code page,
// like every other text of the program.
Text temp_folder();

}  // namespace lanhe
