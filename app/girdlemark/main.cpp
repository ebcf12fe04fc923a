// girdlemark: the operator panel (being built).
#include <cstdio>

int main() {
  std::puts("girdlemark: the panel is being built");
  return 0;
}
