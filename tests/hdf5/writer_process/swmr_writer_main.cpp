// A writer process for the single-writer/multiple-reader tests: it creates a live file and then, one
// command line on stdin at a time, appends rows ("append <rows>"), marks the file complete ("complete") or
// ends ("quit"); "finish <rows>" appends and marks complete in one flush. Each command is answered on stdout
// once its data is flushed. With "--plain" instead of a width it holds an ordinary file open for writing,
// which admits no readers, until stdin ends. A third argument "--text-completed" writes "completed" as the
// text "FALSE"/"TRUE".
#include <iostream>
#include <string>

#include <QString>

#include "h5writer/writer.h"

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "--text-completed")) {
        std::cerr << "usage: hdf5_swmr_writer <file> <width> [--text-completed]\n";
        return 2;
    }
    try {
        if (std::string(argv[2]) == "--plain") {
            sondrix::h5writer::Writer plain(QString::fromLocal8Bit(argv[1]));
            plain.dataset<double>(plain.file(), "x", {1}, {1.0});
            H5Fflush(plain.file(), H5F_SCOPE_GLOBAL);
            std::cout << "ready" << std::endl;
            std::string rest;
            while (std::cin >> rest) {
            }
            return 0;
        }
        sondrix::h5writer::SwmrWriter writer(QString::fromLocal8Bit(argv[1]), std::stoull(argv[2]), argc == 4);
        std::cout << "ready" << std::endl;
        std::string command;
        while (std::cin >> command) {
            if (command == "append") {
                hsize_t rows = 0;
                std::cin >> rows;
                writer.append(rows);
                std::cout << "appended " << writer.rows() << std::endl;
            } else if (command == "finish") {
                hsize_t rows = 0;
                std::cin >> rows;
                writer.appendAndComplete(rows);
                std::cout << "finished " << writer.rows() << std::endl;
            } else if (command == "complete") {
                writer.complete();
                std::cout << "completed" << std::endl;
            } else {
                break;
            }
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
