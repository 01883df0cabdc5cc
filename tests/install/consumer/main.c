/* A program that uses the installed SDK: includes its header, links its
 * library and checks the version it reports against the one it is given. */
#include <stdio.h>
#include <string.h>

#include <vemkasdk.h>

int main(int argc, char **argv) {
  char got[32];
  uint32_t v = VemkaSDK_GetVersion();
  snprintf(got, sizeof got, "%u.%u.%u", (unsigned)(v >> 16), (unsigned)((v >> 8) & 0xFF), (unsigned)(v & 0xFF));
  printf("library %s\n", got);
  if (argc != 2 || strcmp(argv[1], got) != 0) {
    fprintf(stderr, "expected version %s, the library reports %s\n", argc == 2 ? argv[1] : "(none given)", got);
    return 1;
  }
  return 0;
}
