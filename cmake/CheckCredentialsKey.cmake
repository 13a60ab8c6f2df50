# Refuses a stored-credentials key that is not exactly 16 hex digits: any other text would
# still build and silently encipher with another key, so neither library could read what the
# other (or an earlier build) stored.
string(REPEAT "[0-9A-Fa-f]" 16 qb_sixteen_hex_digits)
if(NOT QB_CREDENTIALS_KEY MATCHES "^${qb_sixteen_hex_digits}$")
  message(FATAL_ERROR "QB_CREDENTIALS_KEY must be 16 hex digits (8 bytes), got \"${QB_CREDENTIALS_KEY}\"")
endif()
