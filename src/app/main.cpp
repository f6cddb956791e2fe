// Lumarel: an album in three acts. The music is listening.
#include "app/shell.h"

int main() {
  return app::run_main();
}
