/* A program marked for branch target identification whose one indirect call
 * lands on a function without a landing pad. Where the processor (or its
 * emulator) enforces the marking, the call stops the program with SIGILL;
 * where it does not, the program prints 7 and exits 0. The arm64 tests run
 * it first, so that their passing shows every indirect call they made landed
 * where it may. */
#include <stdio.h>

__asm__(".text\n"
        ".global without_landing_pad\n"
        ".type without_landing_pad,%function\n"
        "without_landing_pad:\n"
        "  mov w0, #7\n"
        "  ret\n");
int without_landing_pad(void);

int main(void) {
  int (*volatile call)(void) = without_landing_pad;
  printf("%d\n", call());
  return 0;
}
