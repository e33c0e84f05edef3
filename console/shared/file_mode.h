// The mode a file record is opened in. The reader refuses a file that is not
// open for input, the writer one that is.
#pragma once

namespace console {

enum class file_mode { input, output, append };

}  // namespace console
