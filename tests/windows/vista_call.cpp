// A program that imports GetTickCount64, which Windows XP lacks: the import check must refuse
// it, which shows that the check reads the import tables it is given.
#include <windows.h>

int main() {
  HANDLE file = CreateFileA("NUL", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  CloseHandle(file);
  return static_cast<int>(GetTickCount64() % 2);
}
