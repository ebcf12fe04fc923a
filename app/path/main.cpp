// girdlemark-path: the marking-data pipeline (being built).
#include <cstdio>

int main() {
  std::puts("girdlemark-path: being built");
  return 0;
}
