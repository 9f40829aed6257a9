/* The C half of the test programs' precompiled headers is made with this file. */
