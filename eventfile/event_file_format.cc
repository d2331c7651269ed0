#include "eventfile/event_file_format.h"

namespace brimday {

// Why these values.
//
// A scrambled byte is c = p XOR h, where p is the plain byte and h the high
// byte of the key at that step. The file splits lines at CR (13) and LF (10)
// and ends its text at a zero byte, so a scrambled line must never hold 0, 10
// or 13. We want that for every line made of tab (9), printable ASCII
// (32..126) and bytes 128..255 -- every UTF-8 text. Call that byte set P.
//
// c is 0, 10 or 13 exactly when p is h, h^10 or h^13. So every key the cipher
// can reach must have a high byte h with h, h^10 and h^13 all outside P.
// Outside P lie 0..8, 10..31 and 127; 127^10 = 117 is in P, and for h < 32
// h^10 and h^13 stay below 32, so the allowed high bytes are
// {0..31} minus {3, 4, 9} (3^10 = 9, 4^13 = 9).
//
// The next key is ((k + c) * Multiplier + Addend) mod 65536, where c runs over
// at least 32..95 and 128..255 whatever h is (XOR with h < 32 only permutes
// the low five bits). With the key and addend below, every non-zero
// multiplier lets some line of P lead the key to a state whose high byte is
// not allowed (the crypt32 tests search all 65535), so some line of P would
// scramble to a break or a zero byte. The multiplier must be 0.
// Then every key after the first character is Addend, and the reachable keys
// are exactly {Key, Addend}: the first character is XORed with Key's high byte
// and every later one with Addend's.
//
// So this scrambling is a fixed XOR and hides text from a glance only. It is
// not encryption and protects nothing.
//
// Key's high byte 0x1B (27) and Addend's 0x16 (22) are both allowed and differ,
// so a line's first character scrambles differently from the rest.
const uint16_t kCipherKey = 0x1B3D;
const uint16_t kCipherMultiplier = 0;
const uint16_t kCipherAddend = 0x16A5;

}  // namespace brimday
