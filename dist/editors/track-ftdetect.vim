" Lumarel track documents.
autocmd BufRead,BufNewFile *.track setfiletype track
