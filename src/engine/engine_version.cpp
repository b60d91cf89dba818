// Engine library.
