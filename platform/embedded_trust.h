// The trust built into the program at build time (cmake/signing.cmake makes
// the definitions in the build tree): the trusted roots as PEM text, the
// publisher text that a signer's subject must begin with, and the text that
// the driver's signer's subject must begin with. None is terminated; use the
// sizes.
#pragma once

extern const unsigned char tg_trusted_roots_pem[];
extern const unsigned long tg_trusted_roots_pem_size;
extern const unsigned char tg_expected_publisher[];
extern const unsigned long tg_expected_publisher_size;
extern const unsigned char tg_driver_signer[];
extern const unsigned long tg_driver_signer_size;
