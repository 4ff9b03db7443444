# Compiler settings for the AddressSanitizer + UndefinedBehaviorSanitizer build,
# passed to R CMD INSTALL through R_MAKEVARS_USER by tools/sanitizer-build.sh.
SAN = -fsanitize=address,undefined -fsanitize=float-cast-overflow -fno-sanitize=float-divide-by-zero -fno-omit-frame-pointer
CC = gcc $(SAN)
CXX = g++ $(SAN)
CXX11 = g++ $(SAN)
CXX14 = g++ $(SAN)
CXX17 = g++ $(SAN)
CFLAGS = -g -O1
CXXFLAGS = -g -O1
CXX17FLAGS = -g -O1
